#pragma once
// The main window: the source and target fields with their recent-file lists,
// browsing, the target-name rule, the log list and the About box.

#include "settings/content_cipher_setting.h"
#include "settings/recipient_trust.h"
#include "ui/dialog_base.h"
#include "ui/ui_seam.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QProgressBar;
class QContextMenuEvent;
class QDate;
class QEvent;
class QKeyEvent;
class QPushButton;
class QSocketNotifier;

namespace parcelock {

class ActivityLog;
class EncryptionJob;
struct EncryptionRequest;
struct EncryptResult;
struct RunPlan;
struct EncryptionRequest;
class LogList;
class Profile;
class StopSignals;
enum class WriteResult;
class RecipientLine;
struct RecordedEncryption;
struct HistoryPlace;
class Recipient;
struct RecipientLoad;

// Where "Lagre logg..." proposes to save when no earlier name is stored:
// "Parcelock-logg-ÅÅÅÅ-MM-DD.txt" in the user's documents folder.
QString ProposedLogName(const QDate& today);

class CConvDlg : public DialogBase {
    Q_OBJECT

public:
    // Control numbers; the control table (main_window_controls.h) holds the rest.
    enum ControlId : int {
        IDC_SOURCE = 1010,
        IDC_TARGET = 1011,
        IDC_BROWSE_SOURCE = 1001,
        IDC_BROWSE_TARGET = 1003,
        IDC_LOG = 1015,
        IDC_SAVE_LOG = 1016,
        IDC_RUN = 1, // the OK command
        IDC_EXIT = 1006,
        IDC_DIVIDER = 1024,
        IDC_EMBLEM = 1026,
        IDC_LOGO = 1027,
        IDC_CREDIT = 1028,
    };
    // The longest path the system takes, in bytes of UTF-8 (PATH_MAX less its NUL).
    static constexpr int kMaxPathBytes = 4095;
    static constexpr int kMaxRecentPaths = 10;

    // `profile`: the settings file. `appDirectory`: the executable's folder.
    // Records the current directory and reads "CertificateFile".
    CConvDlg(Profile& profile, QString appDirectory, QWidget* parent = nullptr);
    ~CConvDlg() override;

    QComboBox* SourceCombo() const { return m_comboSource; }
    QComboBox* TargetCombo() const { return m_comboTarget; }
    LogList* LogListBox() const { return m_listLog; }
    QPushButton* SaveLogButton() const { return m_btnSaveLog; }
    QProgressBar* RunProgress() const { return m_progressRun; }
    RecipientLine* RecipientLineWidget() const { return m_recipientLine; }
    ActivityLog& Log() const { return *m_log; }
    // True while the engine works; the window then takes no input but the
    // cancel command, and its log stays readable.
    bool IsRunning() const { return m_bRunning; }
    // True from a cancel request until the next run starts.
    bool CancelRequested() const { return m_cancelRun; }
    // ContentCipher as read at construction: the cipher runs encrypt with.
    const ContentCipherChoice& CipherChoice() const { return m_cipherChoice; }

    // SIGINT, SIGTERM and SIGHUP close the window: at once outside a run, when
    // the run has stopped during one. `stopSignals` outlives the window.
    void WatchStopSignals(const StopSignals& stopSignals);

    // Puts `path` at the top of a recent-file list: drops the first entry equal to
    // it in any letter case, keeps at most 10 entries, and shows it in the field.
    void PromoteRecentPath(QComboBox* combo, const QString& path);

    // Gives the name in the target field the extension ".encrypt" unless it has it
    // (in any letter case); may show the extension notice when `allowNotice`.
    void ApplyTargetExtension(bool allowNotice);

    // The OK command (button 1 and the Enter key): checks, then starts the
    // encryption run, which ends with runEnded.
    virtual void OnOK();
    // "Lagre logg...": copies the mirror file of the latest run.
    void OnSaveLog();
    // The Esc key: cancels a run; otherwise nothing, Esc never closes the window.
    virtual void OnCancel();
    // "Avslutt" closes the window; during a run the button reads "Avbryt" and
    // cancels the run.
    void OnExit();
    // Stops the run at the engine's next chunk; nothing outside a run.
    void CancelRun();

    // Shows the About box modally.
    void OnAbout();
    // "Vis historikk..." (Ctrl+H): the latest runs, from the history file.
    void OnShowHistory();

    // Reads the recipient certificate as a run would and shows it in the line.
    void UpdateRecipientLine();
    // Lets the user pick a certificate file; the choice is stored as
    // "CertificateFile" and used by the next run.
    void OnChooseRecipient();
    // Forgets the chosen file: runs take the start folder's ".cer" again.
    void OnUseStartFolderCertificate();
    // Removes the user's own choice, so an administrator's default applies.
    void OnUseDefaultRecipient();
    // Before a run: when the certificate's dates do not cover today, asks whether
    // to encrypt anyway. false: the user said no.
    bool ConfirmRecipientDates();
    // Before a run: refuses a certificate that the administrator has not
    // pinned, and asks (Nei the default) before a known source's changed
    // certificate is used. false: the run stops.
    bool ConfirmRecipientChange();
    // The question before an existing target is replaced; request then
    // replaces only the file asked about.
    bool ConfirmReplacingTarget(EncryptionRequest& request);

    // The source has changed: the target follows it unless the user chose the
    // target (see TargetAfterSourceChange).
    void FollowSource();

    // Opens the window with `path` as the source and proposes the target for it.
    // Call before the window is shown.
    void OpenWithSource(const QString& path);

    QString m_strSourceFile;
    QString m_strTargetFile;
    QString m_strCertificateFile; // "CertificateFile" as read at construction
    QString m_strStartDirectory;  // current directory at construction, with '/'

protected:
    Profile& GetProfile() const { return m_profile; }
    const QString& AppDirectory() const { return m_strAppDirectory; }

    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;

    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

signals:
    // A run that OnOK started has ended: its summary is logged and shown, the
    // history and known recipients written.
    void runEnded();

private:
    void CreateControls();
    // Gives the controls their tool tips and their Norwegian names for screen
    // readers, from the control table.
    void ApplyControlTexts();
    // Tells a screen reader that the run has ended, and how.
    void AnnounceRunEnd(const QString& summary);
    void LoadRecentPaths(QComboBox* combo, const char* keyPattern);
    void OnBrowseSource();
    void OnBrowseTarget();
    // Shows a file dialog proposing the field's text; a chosen path goes on top
    // of the field's list and into member.
    void BrowseInto(QComboBox* combo, FileDialogRequest request, QString& member);
    // Writes a recent-file list to keyPrefix1 up to its length.
    WriteResult WriteRecentPaths(QComboBox* combo, const char* keyPrefix);
    // Writes both recent-file lists; false when another program held the
    // settings file's lock past the deadline, and they were not saved.
    bool SaveRecentPaths();
    // Waits a short while for the settings file's lock with the window alive;
    // false once the window is to close.
    bool WaitForSettingsLock();
    // Puts the keyboard focus into a field with its text selected.
    void GotoDlgCtrl(QComboBox* combo);
    // The run's checks and questions before the engine starts; false: the run
    // stops. Fills plan with what the engine is to do.
    bool ReadyToRun(RunPlan& plan);
    // Hands the checked plan to a new job and starts it.
    void StartJob(EncryptionRequest request);
    // The job's finished signal: unlocks the window, then ends the run.
    void OnJobFinished(const RecordedEncryption& run);
    // FinishRun, the focus back where it was, and runEnded.
    void EndRun(const RecordedEncryption& run);
    // Logs and shows how the run ended, with the time from startTick.
    void FinishRun(const RecordedEncryption& run, std::uint32_t startTick);
    // The badge names the cipher that ContentCipher selects.
    void ShowCipherBadge();
    // Logs the failure's English text and shows what to do; true when the user
    // asked for the recipient chooser.
    bool ReportFailure(const EncryptResult& result);
    // Locks the window's input for the time the engine works, and shows progress.
    void SetRunning(bool running);
    void ShowProgress(std::uint64_t done, std::uint64_t total);
    // Cancels the run and closes the window once it has stopped.
    void CloseAfterRun();
    void OnStopSignal();
    // Closes the boxes and dialogs open above the window, as their close box would.
    void CloseModalWindows();
    // Remembers the certificate the line shows for its source. false: it could
    // not be, and problem says why.
    bool RememberRecipient(const Recipient& recipient, QString& problem);
    // The known recipients file beside the settings, and the line's source in it.
    KnownRecipients KnownRecipientStore() const;
    std::string RecipientSourceKey() const;
    // After a run that wrote its target: remembers a recipient not yet
    // remembered, and logs what went wrong with the known recipients file.
    void RecordRecipientAfterRun(const RecordedEncryption& run);
    // The recipient items of the window's context menu.
    void AddRecipientActions(QMenu& menu);
    // Adds the run to the history beside the log; a failure to do so is logged.
    void RecordRunInHistory(const RecordedEncryption& run);
    HistoryPlace RunHistoryPlace() const;
    // Fills the fields from OpenWithSource, once the window is initialised.
    void ApplyOpenWith();
    // Lets files be dropped on the window and on both fields.
    void AcceptFileDrops();
    // Which field a file dropped on `over` goes to; nullptr: none takes it now.
    QComboBox* DropField(QWidget* over) const;
    // Accepts a drag of one file over a field; anything else shows "no drop".
    void AnswerFileDrag(QDropEvent& event, QWidget* over) const;
    // Puts a dropped file into its field, as if chosen by browsing.
    void DropFile(QDropEvent& event, QWidget* over);

    Profile& m_profile;
    QString m_strAppDirectory;

    QComboBox* m_comboSource = nullptr;
    QComboBox* m_comboTarget = nullptr;
    LogList* m_listLog = nullptr;
    QPushButton* m_btnBrowseSource = nullptr;
    QPushButton* m_btnBrowseTarget = nullptr;
    QPushButton* m_btnSaveLog = nullptr;
    QPushButton* m_btnRun = nullptr;
    QPushButton* m_btnExit = nullptr;
    QProgressBar* m_progressRun = nullptr;
    RecipientLine* m_recipientLine = nullptr;

    std::unique_ptr<ActivityLog> m_log;
    bool m_bRunning = false;
    bool m_cancelRun = false;
    ContentCipherChoice m_cipherChoice; // read once, at construction
    // The run under way; gone once it has finished.
    std::unique_ptr<EncryptionJob> m_job;
    QPointer<QWidget> m_focusBeforeRun; // has the focus again when the run ends
    std::uint32_t m_runStartTick = 0;
    bool m_closeRequested = false; // by the user during a run, or by a signal
    bool m_askingToClose = false;
    QString m_strExitText; // the exit button's text outside a run
    QSocketNotifier* m_stopNotifier = nullptr;
    QString m_strDatesQuestion; // asked before a run; empty when the dates are right
    // The certificate as the line shows it, which a run then encrypts for: the
    // one checked is the one used.
    std::unique_ptr<RecipientLoad> m_recipientLoad;
    RecipientDecision m_recipientDecision; // for m_recipientLoad's certificate
    QString m_strRecipientProblem;         // a known recipients failure, logged by the next run
    QString m_strOpenWith;                 // the source given on the command line
    QString m_strFollowedSource;           // the source the target field last followed
};

} // namespace parcelock
