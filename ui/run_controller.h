#pragma once
// The encryption run of the main window over the session: the checks and
// questions before it, the job that runs it, and the log lines after it. The
// session checks the recipient the line shows, runs the job for it, records
// the history line and remembers the recipient. The window owns the widgets
// and tells the controller what the fields hold.

#include "background_encryption.h"
#include "recipient_text.h"
#include "session/enforced_choices.h"
#include "session/program_setup.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace parcelock {

class ActivityLog;
class LogList;
class Profile;

// The two path fields of the window, for a check that points at one.
enum class PathField { Source, Target };

// Where the window's run stands. Closing lasts: the window goes once any run
// has stopped.
enum class RunState {
    Idle,       // no run; a new one may start
    Checking,   // the checks and questions before a run
    Running,    // the engine works
    Cancelling, // the engine was asked to stop
    Closing,    // the window is to close, after the engine has stopped
};

// How a run's checks ended: started, stopped by a question, or refused because
// of what a field holds (the window then puts the focus there).
enum class StartOutcome { Started, Stopped, SourceRefused, TargetRefused };

// The settings and history place of the window's session: the profile's files,
// the history beside the log mirror.
session::ProgramSetup WindowSetup(const Profile& profile, const QString& logFolder,
                                  const QString& startDirectory);

class RunController : public QObject {
    Q_OBJECT

public:
    // `logFolder`: where the log mirror and the history lie. Records the
    // current directory and opens the session's setup from the profile.
    RunController(Profile& profile, QString logFolder, LogList* logList, QObject* parent = nullptr);
    ~RunController() override;

    ActivityLog& Log() const { return *m_log; }
    const QString& LogFolder() const { return m_logFolder; }
    // What the settings gave at construction: the cipher, the key transport,
    // the enforcement.
    const session::ProgramSetup& Setup() const { return m_session->setup(); }
    // ContentCipher as read at construction: the cipher runs encrypt with.
    const ContentCipherChoice& CipherChoice() const { return Setup().cipher; }
    // The content cipher and key transport the window's runs use.
    session::RunChoices Choices() const;
    // False where the administrator allows only the recipient IT has fixed.
    bool UserMayChooseRecipient() const { return Setup().enforcement.allowUserRecipient; }
    // "CertificateFile" as last read or chosen; empty: the start folder's ".cer".
    const QString& CertificateFile() const { return m_certificateFile; }
    // The current directory at construction, with '/'.
    const QString& StartDirectory() const { return m_startDirectory; }

    RunState State() const { return m_state; }
    // True while the engine works.
    bool IsRunning() const;
    // True from a cancel request until the run has stopped.
    bool CancelRequested() const;
    // True once the window is to close: by the user during a run, or by a signal.
    bool CloseRequested() const { return m_state == RunState::Closing; }

    // A run's checks begin; false when a run or a close is under way.
    bool BeginChecks();
    // The window's own checks stopped the run before Start.
    void AbandonChecks();

    // The checks of the fields' trimmed texts that need no file: names given,
    // and not one file. The field a refusal points at.
    std::optional<PathField> RefusedPaths(const QString& source, const QString& target);
    // The rest of the checks and questions, then the job; the run ends with
    // finished. recentPathsSaved: whether the recent lists reached the settings.
    StartOutcome Start(bool recentPathsSaved);
    // Stops the run at the engine's next chunk; nothing outside a run.
    void Cancel();
    // Cancels the run and marks the window to close once it has stopped.
    void RequestClose();

    // Checks the recipient certificate as a run would and emits recipientShown;
    // the next run uses the certificate as checked here.
    void ReadRecipient();
    // The user chose `path` as the certificate file: checked first, then
    // stored and remembered. False: refused or not agreed to, and the choice
    // before it stays.
    bool ChooseCertificate(const QString& path);
    // Forgets the chosen file: runs take the start folder's ".cer" again, once
    // it is checked as a chosen file is, and, where that hides the
    // administrator's recipient, the user has said so. False: nothing changed.
    bool UseStartFolderCertificate();
    // Whether the start folder holds a ".cer" file that a run would look at.
    bool StartFolderHoldsCertificate() const;
    // Removes the user's own choice, so an administrator's default applies.
    void UseDefaultRecipient();
    // Whether the administrator names a recipient the user's choice departs from
    // (nullopt: none named).
    std::optional<bool> DefaultRecipientDiffers() const;

signals:
    // The line's text for the recipient a run would use.
    void recipientShown(const QString& text, const QString& toolTip, bool warning);
    // The engine starts or has stopped working.
    void runningChanged(bool running);
    // Share of the source done, in thousandths.
    void progressed(int permille);
    // The run has ended: its summary logged and the history written.
    // chooseRecipient: the user asked for the recipient chooser instead of a box.
    void finished(const QString& summary, bool chooseRecipient);

private:
    StartOutcome CheckAndStart(bool recentPathsSaved);
    // The refusals and questions about the recipients; false: the run stops,
    // recorded. plan.answers holds the answers given.
    bool AnswerRecipientChecks(RunPlan& plan);
    // The questions about one recipient: its dates, then a change of its
    // certificate. The refusal a Nei leaves; nothing when every answer was Ja.
    std::optional<session::Refusal> AskAboutRecipient(const session::CheckedRecipient& recipient,
                                                      session::Answers& answers) const;
    bool ConfirmReplacingTarget(RunPlan& plan);
    // Logs a line that names files or certificates.
    void LogNaming(const QString& line);
    // Starts the log afresh with the one line of a run a Nei stopped.
    void LogNotStarted(const QString& line);
    // Records a run that stopped before the engine.
    void RecordStopped(const RunPlan& plan, const session::Refusal& refusal);
    // The refusal of a run whose settings name no known content cipher or
    // key transport; nothing when both are named.
    std::optional<Result> UnnamedChoice() const;
    // A plan for the fields and the recipients the line shows.
    RunPlan PlanOfFields() const;
    void StartJob(RunPlan plan);
    // A run that the settings refuse before any job: logged, recorded and reported.
    void RefuseRun(const RunPlan& plan, const Result& refusal);
    void OnJobFinished(const session::RunSummary& summary);
    void OnProgress(std::uint64_t done, std::uint64_t total);
    // Logs and reports how the run ended, with the time from the start.
    void FinishRun(const EncryptResult& result, const std::string& recordProblem);
    bool ReportFailure(const EncryptResult& result);
    void LogRememberProblems(const std::vector<std::string>& problems);
    // Where the recipients come from: the choice, then the archive copy the
    // settings add.
    std::vector<RecipientSource> RecipientSources() const;
    // The line for the recipients as the session checked them; warning: it
    // stands in the warning colour.
    RecipientView LineView(const CheckedRecipients& recipients, bool& warning) const;
    // One recipient's part of it: its text, origin, pin and enforcement (the
    // lead recipient with the settings files passed over).
    RecipientView RecipientPart(const session::CheckedRecipient& recipient, bool lead,
                                bool& warning) const;
    // Says and records what the enforcement refuses of the run's choices;
    // false when it refuses them.
    bool ChoicesAllowed(const RunPlan& plan);
    RecipientSource SourceOfChoice() const;
    RecipientSource StartFolderSource() const;
    // Nothing chosen, and the start folder is the home folder, which a
    // program started from the menu gets and which the clerk never chose.
    bool NothingChosenYet(const session::CheckedRecipient& recipient) const;
    // What the line and a run's box say then: that nothing is chosen, and how to choose.
    static QString NothingChosenLine();
    static QString NothingChosenHelp();
    // Asks before the start folder's certificate hides the administrator's
    // recipient, Nei by default; true when it hides none.
    bool MayHideDefaultRecipient(const session::CheckedRecipient& startFolder);

    Profile& m_profile;
    QString m_logFolder;
    QString m_startDirectory;
    std::unique_ptr<session::Session> m_session;
    QString m_certificateFile;
    std::unique_ptr<ActivityLog> m_log;
    QString m_sourceFile;
    QString m_targetFile;
    RunState m_state = RunState::Idle;
    // The run under way; gone once it has finished.
    std::unique_ptr<EncryptionJob> m_job;
    std::uint32_t m_runStartTick = 0;
    // The recipients as the line shows them, which a run then encrypts for:
    // the one checked is the one used. Shared with a job under way.
    std::shared_ptr<const CheckedRecipients> m_recipients;
    std::int64_t m_checkedAt = 0; // when they were checked, seconds since the epoch
};

} // namespace parcelock
