// The encryption run: the checks and questions before it, the job, and how it
// ended.

#include "run_controller.h"

#include "base/printable.h"
#include "engine/engine.h"
#include "history/run_record_of_engine.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "activity_log.h"
#include "background_encryption.h"
#include "cipher_text.h"
#include "elapsed_time.h"
#include "failure_help.h"
#include "file_facts.h"
#include "path_checks.h"
#include "resource_text.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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

RunController::RunController(Profile& profile, QString logFolder, LogList* logList, QObject* parent)
    : QObject(parent), m_profile(profile), m_logFolder(std::move(logFolder)),
      m_startDirectory(QDir::currentPath() + u'/'),
      m_certificateFile(
          QString::fromStdString(profile.GetProfileString(kSettingsSection, kKeyCertificateFile))),
      // Read as the command line reads it, an administrator's default included.
      m_cipherChoice(ReadContentCipherSetting(profile)),
      m_log(std::make_unique<ActivityLog>(logList)),
      m_recipientLoad(std::make_unique<RecipientLoad>())
{
    m_log->PrepareActivityLog(m_logFolder);
}

RunController::~RunController() = default;

bool RunController::IsRunning() const
{
    return m_state == RunState::Running || m_state == RunState::Cancelling ||
           (m_state == RunState::Closing && m_job != nullptr);
}

bool RunController::CancelRequested() const
{
    return m_state == RunState::Cancelling || (m_state == RunState::Closing && m_job != nullptr);
}

bool RunController::BeginChecks()
{
    if (m_state != RunState::Idle) {
        return false;
    }
    m_state = RunState::Checking;
    return true;
}

void RunController::AbandonChecks()
{
    if (m_state == RunState::Checking) {
        m_state = RunState::Idle;
    }
}

std::optional<PathField> RunController::RefusedPaths(const QString& source, const QString& target)
{
    m_sourceFile = source;
    m_targetFile = target;
    if (source.isEmpty()) {
        Tell(LoadString(IDS_NO_SOURCE));
        return PathField::Source;
    }
    if (target.isEmpty()) {
        Tell(LoadString(IDS_NO_TARGET));
        return PathField::Target;
    }
    // Encrypting a file onto itself would leave no plain copy to fall back on.
    if (NameSameFile(NativePath(source), NativePath(target))) {
        Tell(Fill(IDS_SAME_FILE, Shown(target).c_str()));
        return PathField::Target;
    }
    return std::nullopt;
}

StartOutcome RunController::Start(bool recentPathsSaved)
{
    const StartOutcome outcome = CheckAndStart(recentPathsSaved);
    if (outcome != StartOutcome::Started) {
        AbandonChecks();
    }
    return outcome;
}

StartOutcome RunController::CheckAndStart(bool recentPathsSaved)
{
    if (!FindFirstMatch(NativePath(m_sourceFile))) {
        Tell(Fill(IDS_SOURCE_NOT_FOUND, Shown(m_sourceFile).c_str()));
        return StartOutcome::SourceRefused;
    }
    // The engine writes the name as typed, wildcards and all: ask about that file,
    // and replace only that one.
    EncryptionRequest request;
    request.source = NativePath(m_sourceFile);
    request.destination = NativePath(m_targetFile);
    // What refuses the run anyway is asked or said before the target's
    // question, so a Ja there is never followed by a refusal.
    if (!ConfirmRecipientDates() || !ConfirmRecipientChange() || CloseRequested())
        return StartOutcome::Stopped;
    if (m_cipherChoice.kind && !ConfirmReplacingTarget(request))
        return StartOutcome::Stopped;

    m_log->BeginRunLog();
    m_log->LogMessage(LoadString(IDS_RUN_STARTED));
    if (!recentPathsSaved)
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
        AbandonChecks();
        FinishRun(refused);
        return StartOutcome::Started;
    }
    StartJob(std::move(request));
    return StartOutcome::Started;
}

void RunController::StartJob(EncryptionRequest request)
{
    // The engine reads the user's source and replaces the target only with a
    // complete message, so plain bytes never stand under the target's name, and
    // a failed or cancelled run leaves the target as it was.
    m_state = RunState::Running;
    emit runningChanged(true);
    // The certificate checked and shown is the one used, never a second read
    // of its file; one that could not be used fails the run with its reason.
    request.recipient = *m_recipientLoad;
    request.cipher = *m_cipherChoice.kind;
    request.history = RunHistoryPlace();
    m_job = std::make_unique<EncryptionJob>(std::move(request));
    connect(m_job.get(), &EncryptionJob::progress, this, &RunController::OnProgress);
    connect(m_job.get(), &EncryptionJob::finished, this, &RunController::OnJobFinished);
    m_job->start();
}

void RunController::OnJobFinished(const RecordedEncryption& run)
{
    // Called from the job's own signal: it goes once that has returned.
    m_job.release()->deleteLater();
    if (m_state != RunState::Closing) {
        m_state = RunState::Idle;
    }
    emit runningChanged(false);
    FinishRun(run);
}

void RunController::OnProgress(std::uint64_t done, std::uint64_t total)
{
    const std::uint64_t share = total == 0 ? 1000 : done * 1000 / total;
    emit progressed(static_cast<int>(share));
}

bool RunController::ConfirmReplacingTarget(EncryptionRequest& request)
{
    const auto existing = FindLiteralPath(NativePath(m_targetFile));
    if (!existing)
        return true;
    const QString fullPath = QFile::decodeName(existing->c_str());
    auto asked = std::make_shared<const AgreedTarget>(*existing);
    // Nei is the default: a stray Enter must not replace yesterday's file.
    const QString question =
        Fill(IDS_TARGET_EXISTS, Shown(fullPath).c_str()) + ExistingFileLine(QFileInfo(fullPath));
    if (!AskYesNo(question, Answer::No))
        return false;
    request.replace = ReplacePolicy::Expected;
    request.agreed = std::move(asked);
    return !CloseRequested();
}

void RunController::FinishRun(const RecordedEncryption& run)
{
    // The run's own time: the clock stops before any box is shown.
    const std::string elapsed = FormatElapsedTime(TickCount() - m_runStartTick);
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
    emit finished(summary, chooseRecipient);
}

bool RunController::ReportFailure(const EncryptResult& result)
{
    // The log keeps the exact English text; the box leads with what to do. The
    // message names files: shown with their control characters escaped.
    const QString failure = QLatin1String(kFailurePrefix) +
                            QString::fromStdString(EscapeMessageLine(result.message)) +
                            kFailureSuffix;
    m_log->LogPrintable(failure);
    if (CloseRequested()) // a window about to close shows no more boxes
        return false;
    const FailureHelp help = HelpFor(result.status, m_certificateFile.isEmpty());
    Prompt prompt;
    prompt.text = LoadString(help.sentence);
    prompt.detail = failure;
    if (help.offersChooser)
        prompt.extraButton = LoadString(IDS_CHOOSE_RECIPIENT);
    return ShowPrompt(std::move(prompt)) == Answer::Extra;
}

void RunController::Cancel()
{
    if (!IsRunning()) {
        return;
    }
    if (m_state == RunState::Running) {
        m_state = RunState::Cancelling;
    }
    if (m_job) {
        m_job->cancel();
    }
}

void RunController::RequestClose()
{
    Cancel();
    m_state = RunState::Closing;
}

} // namespace parcelock
