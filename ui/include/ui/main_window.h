#pragma once
// The main window: the source and target fields with their recent-file lists,
// browsing, the target-name rule, the log list and the About box.

#include "ui/ui_seam.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <string>
#include <vector>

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
class QShowEvent;
class QSocketNotifier;

namespace parcelock {

class ActivityLog;
class LogList;
class Profile;
class RecipientLine;
class RunController;
class StopSignals;
enum class PathField;
enum class RecentList;
enum class WriteResult;
struct ContentCipherChoice;

// Where "Lagre logg..." proposes to save when no earlier name is stored:
// "Parcelock-logg-ÅÅÅÅ-MM-DD.txt" in the user's documents folder.
QString ProposedLogName(const QDate& today);

class MainWindow : public QDialog {
    Q_OBJECT

public:
    // The longest path the system takes, in bytes of UTF-8 (PATH_MAX less its NUL).
    static constexpr int kMaxPathBytes = 4095;
    static constexpr int kMaxRecentPaths = 10;

    // `profile`: the settings file. `logFolder`: where the log mirror and the
    // history lie. Records the current directory and reads "CertificateFile".
    MainWindow(Profile& profile, QString logFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    QComboBox* SourceCombo() const { return m_sourceField; }
    QComboBox* TargetCombo() const { return m_targetField; }
    LogList* LogListBox() const { return m_logList; }
    QPushButton* SaveLogButton() const { return m_saveLogButton; }
    QProgressBar* RunProgress() const { return m_runProgress; }
    RecipientLine* RecipientLineWidget() const { return m_recipientLine; }
    // The run: its checks, questions, job, log and history.
    RunController& Run() const { return *m_run; }
    ActivityLog& Log() const;
    // True while the engine works; the window then takes no input but the
    // cancel command, and its log stays readable.
    bool IsRunning() const;
    // True from a cancel request until the next run starts.
    bool CancelRequested() const;
    // ContentCipher as read at construction: the cipher runs encrypt with.
    const ContentCipherChoice& CipherChoice() const;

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

    // The source has changed: the target follows it unless the user chose the
    // target (see TargetAfterSourceChange).
    void FollowSource();

    // Opens the window with `path` as the source and proposes the target for it.
    // Call before the window is shown.
    void OpenWithSource(const QString& path);

    // Refuses a field whose text is longer than kMaxPathBytes in UTF-8: says so,
    // and puts the focus into that field with its text selected. Source first.
    bool PathFieldsFit();

protected:
    Profile& GetProfile() const { return m_profile; }

    void showEvent(QShowEvent* event) override;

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
    // Fills the window from the settings once, before it is first shown.
    void Initialise();
    // Gives the controls their tool tips and their Norwegian names for screen
    // readers, from the control table.
    void ApplyControlTexts();
    void ConnectRun();
    // Tells a screen reader that the run has ended, and how.
    void AnnounceRunEnd(const QString& summary);
    void LoadRecentPaths(QComboBox* combo, const std::vector<std::string>& paths);
    void OnBrowseSource();
    void OnBrowseTarget();
    // Shows a file dialog proposing the field's text; a chosen path goes on top
    // of the field's list.
    void BrowseInto(QComboBox* combo, FileDialogRequest request);
    // Writes a recent-file list, up to its length.
    WriteResult WriteRecentPaths(QComboBox* combo, RecentList list);
    // Writes both recent-file lists; false when another program held the
    // settings file's lock past the deadline, and they were not saved.
    bool SaveRecentPaths();
    // Waits a short while for the settings file's lock with the window alive;
    // false once the window is to close.
    bool WaitForSettingsLock();
    // Puts the keyboard focus into a field with its text selected.
    void GotoDlgCtrl(QComboBox* combo);
    void FocusField(PathField field);
    // The window's part of the checks before a run; false: the run stops.
    // recentPathsSaved: whether the recent lists reached the settings.
    bool ReadyToRun(bool& recentPathsSaved);
    // The run has ended: the summary, the focus back where it was, and runEnded.
    void OnRunFinished(const QString& summary, bool chooseRecipient);
    // The badge names the cipher that ContentCipher selects.
    void ShowCipherBadge();
    // Locks the window's input for the time the engine works, and shows progress.
    void SetRunning(bool running);
    // Cancels the run and closes the window once it has stopped.
    void CloseAfterRun();
    void OnStopSignal();
    // Closes the boxes and dialogs open above the window, as their close box would.
    void CloseModalWindows();
    // The recipient items of the window's context menu.
    void AddRecipientActions(QMenu& menu);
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

    QComboBox* m_sourceField = nullptr;
    QComboBox* m_targetField = nullptr;
    LogList* m_logList = nullptr;
    QPushButton* m_sourceBrowseButton = nullptr;
    QPushButton* m_targetBrowseButton = nullptr;
    QPushButton* m_saveLogButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QProgressBar* m_runProgress = nullptr;
    RecipientLine* m_recipientLine = nullptr;

    RunController* m_run = nullptr;
    bool m_initialised = false;
    QPointer<QWidget> m_focusBeforeRun; // has the focus again when the run ends
    QString m_exitText;                 // the exit button's text outside a run
    QSocketNotifier* m_stopNotifier = nullptr;
    QString m_openWith;       // the source given on the command line
    QString m_followedSource; // the source the target field last followed
};

} // namespace parcelock
