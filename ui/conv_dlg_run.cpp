// The encryption run: the main dialog's answer to its OK command.

#include "ui/conv_dlg.h"

#include "base/printable.h"
#include "history/history_file.h"
#include "history/run_record_of_engine.h"
#include "engine/engine.h"
#include "settings/profile.h"
#include "activity_log.h"
#include "log_list.h"
#include "background_encryption.h"
#include "cipher_text.h"
#include "elapsed_time.h"
#include "failure_help.h"
#include "file_facts.h"
#include "path_checks.h"
#include "recipient_line.h"
#include "resource_text.h"
#include "settings/settings_keys.h"
#include "ui/ui_seam.h"
#include "white_space.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A path as a box shows it: control characters as \xNN.
std::string Shown(const QString& path)
{
    return EscapeControlCharacters(path.toStdString());
}

const char kFailurePrefix[] = "Error: Failed to perform encryption. ";
const char kFailureSuffix[] = " Conversion could not be completed.";

} // namespace

void CConvDlg::OnOK()
{
    if (m_bRunning || m_closeRequested)
        return;
    // Whatever way the run ends, the focus goes back where it was.
    m_focusBeforeRun = focusWidget();
    RunPlan plan;
    if (!ReadyToRun(plan))
        return;

    m_log->BeginRunLog();
    m_log->LogMessage(LoadString(IDS_RUN_STARTED));
    if (!plan.recentPathsSaved)
        m_log->LogMessage(LoadString(IDS_RECENT_NOT_SAVED));
    m_runStartTick = TickCount();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_log->LogMessage(LoadString(IDS_ENCRYPTING));
    if (!m_cipherChoice.kind) {
        // Never another cipher than the one asked for: the run fails as the
        // engine's would, and the target is not touched.
        RecordedEncryption refused;
        refused.result.status = Status::CipherUnavailable;
        refused.result.message = UnknownCipherMessage(m_cipherChoice);
        if (m_recipientLoad->result.ok())
            refused.recipient = m_recipientLoad->recipient;
        EndRun(refused);
        return;
    }
    StartJob(std::move(plan.request));
}

void CConvDlg::StartJob(EncryptionRequest request)
{
    // The engine reads the user's source and replaces the target only with a
    // complete message, so plain bytes never stand under the target's name, and
    // a failed or cancelled run leaves the target as it was.
    m_cancelRun = false;
    SetRunning(true);
    // The certificate checked and shown is the one used, never a second read
    // of its file; one that could not be used fails the run with its reason.
    request.recipient = *m_recipientLoad;
    request.cipher = *m_cipherChoice.kind;
    request.history = RunHistoryPlace();
    m_job = std::make_unique<EncryptionJob>(std::move(request));
    connect(m_job.get(), &EncryptionJob::progress, this, &CConvDlg::ShowProgress);
    connect(m_job.get(), &EncryptionJob::finished, this, &CConvDlg::OnJobFinished);
    m_job->start();
}

void CConvDlg::OnJobFinished(const RecordedEncryption& run)
{
    // Called from the job's own signal: it goes once that has returned.
    m_job.release()->deleteLater();
    SetRunning(false);
    if (m_focusBeforeRun)
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    EndRun(run);
}

void CConvDlg::EndRun(const RecordedEncryption& run)
{
    FinishRun(run, m_runStartTick);
    if (m_focusBeforeRun)
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    emit runEnded();
}

bool CConvDlg::ReadyToRun(RunPlan& plan)
{
    if (!UpdateData(true))
        return false;
    m_strSourceFile = TrimWhiteSpace(m_strSourceFile);
    m_strTargetFile = TrimWhiteSpace(m_strTargetFile);
    UpdateRecipientLine();

    ApplyTargetExtension(true);
    if (m_closeRequested)
        return false;
    m_strTargetFile = TrimWhiteSpace(m_comboTarget->lineEdit()->text());

    if (m_strSourceFile.isEmpty()) {
        AfxMessageBox(IDS_NO_SOURCE, MB_OK);
        GotoDlgCtrl(m_comboSource);
        return false;
    }
    if (m_strTargetFile.isEmpty()) {
        AfxMessageBox(IDS_NO_TARGET, MB_OK);
        GotoDlgCtrl(m_comboTarget);
        return false;
    }
    // Encrypting a file onto itself would leave no plain copy to fall back on.
    if (NameSameFile(NativePath(m_strSourceFile), NativePath(m_strTargetFile))) {
        AfxMessageBox(Fill(IDS_SAME_FILE, Shown(m_strTargetFile).c_str()), MB_OK);
        GotoDlgCtrl(m_comboTarget);
        return false;
    }

    PromoteRecentPath(m_comboSource, m_strSourceFile);
    PromoteRecentPath(m_comboTarget, m_strTargetFile);
    plan.recentPathsSaved = SaveRecentPaths();
    if (m_closeRequested || !isVisible())
        return false; // closed while it waited for the settings

    if (!FindFirstMatch(NativePath(m_strSourceFile))) {
        AfxMessageBox(Fill(IDS_SOURCE_NOT_FOUND, Shown(m_strSourceFile).c_str()), MB_OK);
        GotoDlgCtrl(m_comboSource);
        return false;
    }
    // The engine writes the name as typed, wildcards and all: ask about that file,
    // and replace only that one.
    plan.request.source = NativePath(m_strSourceFile);
    plan.request.destination = NativePath(m_strTargetFile);
    // What refuses the run anyway is asked or said before the target's
    // question, so a Ja there is never followed by a refusal.
    if (!ConfirmRecipientDates() || !ConfirmRecipientChange() || m_closeRequested)
        return false;
    if (!m_cipherChoice.kind)
        return true; // refused as a failed run; the target is not asked about
    return ConfirmReplacingTarget(plan.request);
}

bool CConvDlg::ConfirmReplacingTarget(EncryptionRequest& request)
{
    const auto existing = FindLiteralPath(NativePath(m_strTargetFile));
    if (!existing)
        return true;
    const QString fullPath = QFile::decodeName(existing->c_str());
    auto asked = std::make_shared<const AgreedTarget>(*existing);
    // Nei is the default: a stray Enter must not replace yesterday's file.
    const QString question =
        Fill(IDS_TARGET_EXISTS, Shown(fullPath).c_str()) + ExistingFileLine(QFileInfo(fullPath));
    if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return false;
    request.replace = ReplacePolicy::Expected;
    request.agreed = std::move(asked);
    return !m_closeRequested;
}

void CConvDlg::FinishRun(const RecordedEncryption& run, std::uint32_t startTick)
{
    // The run's own time: the clock stops before any box is shown.
    const std::string elapsed = FormatElapsedTime(TickCount() - startTick);
    const EncryptResult& result = run.result;
    RecordRecipientAfterRun(run);

    bool chooseRecipient = false;
    QString summary;
    switch (result.status) {
    case Status::Ok:
        summary = Fill(IDS_RUN_DONE, elapsed.c_str());
        break;
    case Status::Cancelled:
        // The user's own choice, not an error: one summary, no error count.
        summary = Fill(IDS_RUN_CANCELLED, elapsed.c_str());
        break;
    default:
        chooseRecipient = ReportFailure(result);
        // A run has at most one error.
        summary = Fill(IDS_RUN_ABORTED, 1, elapsed.c_str());
        break;
    }
    RecordRunInHistory(run);
    m_log->LogMessage(summary);
    QApplication::restoreOverrideCursor();
    m_log->EndRunLog();
    AnnounceRunEnd(summary);
    // Also when a stop signal came while the failure box stood open.
    if (m_closeRequested) {
        reject();
        return;
    }
    // The user has said what to do next: the chooser, without a summary box between.
    if (chooseRecipient)
        OnChooseRecipient();
    else
        AfxMessageBox(summary, MB_ICONINFORMATION);
}

bool CConvDlg::ReportFailure(const EncryptResult& result)
{
    // The log keeps the exact English text; the box leads with what to do. The
    // message names files: shown with their control characters escaped.
    const QString failure = QLatin1String(kFailurePrefix) +
                            QString::fromStdString(EscapeMessageLine(result.message)) +
                            kFailureSuffix;
    m_log->LogPrintable(failure);
    if (m_closeRequested) // a window about to close shows no more boxes
        return false;
    const FailureHelp help = HelpFor(result.status, m_strCertificateFile.isEmpty());
    const MessageBoxExtras extras{failure, help.offersChooser ? LoadString(IDS_CHOOSE_RECIPIENT)
                                                              : QString()};
    return AfxMessageBox(LoadString(help.sentence), MB_OK, extras) == IDEXTRA;
}

WriteResult CConvDlg::WriteRecentPaths(QComboBox* combo, const char* keyPrefix)
{
    // A path that cannot be stored is left out without moving the others off their keys.
    std::vector<std::string> paths;
    for (int n = 0; n < kMaxRecentPaths && n < combo->count(); ++n)
        paths.push_back(combo->itemText(n).toStdString());
    return m_profile.TryWriteProfileList(kSettingsSection, keyPrefix, paths);
}

bool CConvDlg::SaveRecentPaths()
{
    // One wait for a held lock is enough: the second list is not tried then.
    return WriteRecentPaths(m_comboSource, kKeyRecentSourcePrefix) != WriteResult::Locked &&
           WriteRecentPaths(m_comboTarget, kKeyRecentTargetPrefix) != WriteResult::Locked;
}

bool CConvDlg::WaitForSettingsLock()
{
    // Paints and takes the stop signals, but no input, while another program
    // holds the settings.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !m_closeRequested && isVisible();
}

void CConvDlg::GotoDlgCtrl(QComboBox* combo)
{
    combo->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* field = combo->lineEdit())
        field->selectAll();
}

void CConvDlg::SetRunning(bool running)
{
    m_bRunning = running;
    // The log stays readable, and the exit button becomes the cancel button.
    const QList<QWidget*> controls{m_comboSource,     m_comboTarget, m_btnBrowseSource,
                                   m_btnBrowseTarget, m_btnSaveLog,  m_btnRun};
    for (QWidget* control : controls) {
        control->setEnabled(!running);
    }
    if (running) {
        m_strExitText = m_btnExit->text();
        m_btnExit->setText(LoadString(IDS_CANCEL_RUN));
        m_btnExit->setFocus(Qt::OtherFocusReason);
    } else {
        m_btnExit->setText(m_strExitText);
    }
    m_progressRun->setValue(0);
    m_progressRun->setVisible(running);
    m_recipientLine->setVisible(!running);
}

void CConvDlg::ShowProgress(std::uint64_t done, std::uint64_t total)
{
    const std::uint64_t share = total == 0 ? 1000 : done * 1000 / total;
    m_progressRun->setValue(static_cast<int>(share));
}

} // namespace parcelock
