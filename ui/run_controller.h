#pragma once
// The encryption run of the main window: the checks and questions before it,
// the job that encrypts, the log lines and the history after it, and the
// recipient certificate the run encrypts for. The window owns the widgets and
// tells the controller what the fields hold.

#include "settings/content_cipher_setting.h"
#include "settings/recipient_trust.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace parcelock {

class ActivityLog;
class EncryptionJob;
class LogList;
class Profile;
class Recipient;
struct EncryptionRequest;
struct EncryptResult;
struct HistoryPlace;
struct RecipientLoad;
struct RecordedEncryption;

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

class RunController : public QObject {
    Q_OBJECT

public:
    // `logFolder`: where the log mirror and the history lie. Records the current
    // directory and reads "CertificateFile" and "ContentCipher".
    RunController(Profile& profile, QString logFolder, LogList* logList, QObject* parent = nullptr);
    ~RunController() override;

    ActivityLog& Log() const { return *m_log; }
    const QString& LogFolder() const { return m_logFolder; }
    // ContentCipher as read at construction: the cipher runs encrypt with.
    const ContentCipherChoice& CipherChoice() const { return m_cipherChoice; }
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

    // Reads the recipient certificate as a run would and emits recipientShown.
    void ReadRecipient();
    // The user chose `path` as the certificate file: stored, read and remembered.
    void ChooseCertificate(const QString& path);
    // Forgets the chosen file: runs take the start folder's ".cer" again.
    void UseStartFolderCertificate();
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
    bool ConfirmRecipientDates();
    bool ConfirmRecipientChange();
    bool ConfirmReplacingTarget(EncryptionRequest& request);
    void StartJob(EncryptionRequest request);
    void OnJobFinished(const RecordedEncryption& run);
    void OnProgress(std::uint64_t done, std::uint64_t total);
    // Logs and reports how the run ended, with the time from the start.
    void FinishRun(const RecordedEncryption& run);
    bool ReportFailure(const EncryptResult& result);
    // Remembers the certificate the line shows for its source. false: it could
    // not be, and problem says why.
    bool RememberRecipient(const Recipient& recipient, QString& problem);
    KnownRecipients KnownRecipientStore() const;
    std::string RecipientSourceKey() const;
    void RecordRecipientAfterRun(const RecordedEncryption& run);
    void RecordRunInHistory(const RecordedEncryption& run);
    HistoryPlace RunHistoryPlace() const;

    Profile& m_profile;
    QString m_logFolder;
    QString m_startDirectory;
    QString m_certificateFile;
    ContentCipherChoice m_cipherChoice; // read once, at construction
    std::unique_ptr<ActivityLog> m_log;
    QString m_sourceFile;
    QString m_targetFile;
    RunState m_state = RunState::Idle;
    // The run under way; gone once it has finished.
    std::unique_ptr<EncryptionJob> m_job;
    std::uint32_t m_runStartTick = 0;
    QString m_datesQuestion; // asked before a run; empty when the dates are right
    // The certificate as the line shows it, which a run then encrypts for: the
    // one checked is the one used.
    std::unique_ptr<RecipientLoad> m_recipientLoad;
    RecipientDecision m_recipientDecision; // for m_recipientLoad's certificate
    QString m_recipientProblem;            // a known recipients failure, logged by the next run
};

} // namespace parcelock
