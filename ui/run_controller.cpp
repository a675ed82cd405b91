// The encryption run: the checks and questions before it, the job, and how it
// ended.

#include "run_controller.h"

#include "base/printable.h"
#include "engine/engine.h"
#include "history/history_file.h"
#include "settings/profile.h"
#include "activity_log.h"
#include "cipher_text.h"
#include "elapsed_time.h"
#include "failure_help.h"
#include "file_facts.h"
#include "path_checks.h"
#include "resource_text.h"
#include "run_log_text.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A path as a box shows it: control characters as \xNN.
QString Shown(const QString& path)
{
    return QString::fromStdString(EscapeControlCharacters(path.toStdString()));
}

// The certificates the record of a run stopped before the engine names: each
// one that was read, once.
std::vector<const Recipient*> RecipientsRead(const RunPlan& plan)
{
    std::vector<const session::CheckedRecipient*> read;
    for (const session::CheckedRecipient& recipient : *plan.recipients) {
        if (recipient.usable()) {
            read.push_back(&recipient);
        }
    }
    return session::DistinctRecipients(read);
}

const char kFailurePrefix[] = "Error: Failed to perform encryption. ";
const char kFailureSuffix[] = " Conversion could not be completed.";

} // namespace

session::ProgramSetup WindowSetup(const Profile& profile, const QString& logFolder,
                                  const QString& startDirectory)
{
    SettingsLocation location;
    location.userFile = profile.path();
    location.defaultFiles = profile.defaultFiles();
    location.logFolder = NativePath(logFolder);
    location.perUser = profile.folder() == Profile::Folder::MakePrivate;
    // The history beside the log mirror, and the system journal, as the
    // command line finds them.
    return session::OpenProgramSetup(session::Program::Window, location,
                                     NativePath(startDirectory));
}

RunController::RunController(Profile& profile, QString logFolder, LogList* logList, QObject* parent)
    : QObject(parent), m_profile(profile), m_logFolder(std::move(logFolder)),
      m_startDirectory(QDir::currentPath() + u'/'),
      m_session(
          std::make_unique<session::Session>(WindowSetup(profile, m_logFolder, m_startDirectory))),
      // Where only the administrator's recipient may be used, the user's own is never read.
      m_certificateFile(QString::fromStdString(m_session->setup().certificateSetting)),
      m_log(std::make_unique<ActivityLog>(logList)),
      m_recipients(std::make_shared<const CheckedRecipients>())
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
        Tell(tr("Feil: Du har ikke angitt kildefilens (flatfilens) navn."));
        return PathField::Source;
    }
    if (target.isEmpty()) {
        Tell(tr("Feil: Du har ikke angitt målfilens (encrypt-filens) navn."));
        return PathField::Target;
    }
    // Encrypting a file onto itself would leave no plain copy to fall back on.
    if (NameSameFile(NativePath(source), NativePath(target))) {
        Tell(tr("«%1»\nKildefilen og målfilen er samme fil. Velg et annet navn på målfilen, så "
                "kildefilen ikke blir overskrevet.")
                 .arg(Shown(target)));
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

session::RunChoices RunController::Choices() const
{
    session::RunChoices choices;
    if (CipherChoice().kind) {
        choices.cipher = *CipherChoice().kind;
    }
    if (Setup().keyTransport.kind) {
        choices.keyTransport = *Setup().keyTransport.kind;
    }
    return choices;
}

std::optional<Result> RunController::UnnamedChoice() const
{
    if (!CipherChoice().kind) {
        return Result{Status::CipherUnavailable, UnknownCipherMessage(CipherChoice())};
    }
    if (!Setup().keyTransport.kind) {
        return Result{Status::CipherUnavailable, UnknownKeyTransportMessage(Setup().keyTransport)};
    }
    return std::nullopt;
}

RunPlan RunController::PlanOfFields() const
{
    // The engine writes the name as typed, wildcards and all: the question is
    // about that file, and only that one is replaced.
    RunPlan plan;
    plan.jobs = {{NativePath(m_sourceFile), NativePath(m_targetFile)}};
    plan.recipients = m_recipients;
    const session::RunChoices choices = Choices();
    plan.cipher = choices.cipher;
    plan.keyTransport = choices.keyTransport;
    return plan;
}

StartOutcome RunController::CheckAndStart(bool recentPathsSaved)
{
    if (!FindFirstMatch(NativePath(m_sourceFile))) {
        Tell(tr("'%1'\nFant ikke filen. Kontroller at du har skrevet riktig filnavn og "
                "tilgangsbane, og at filen finnes på den angitte enheten.")
                 .arg(Shown(m_sourceFile)));
        return StartOutcome::SourceRefused;
    }
    RunPlan plan = PlanOfFields();
    // What refuses the run anyway is asked or said before the target's
    // question, so a Ja there is never followed by a refusal.
    if (!ChoicesAllowed(plan) || !AnswerRecipientChecks(plan) || CloseRequested()) {
        return StartOutcome::Stopped;
    }
    const std::optional<Result> unnamed = UnnamedChoice();
    if (!unnamed && !ConfirmReplacingTarget(plan)) {
        return StartOutcome::Stopped;
    }

    m_log->BeginRunLog();
    m_log->LogMessage(tr("Kryptering startet."));
    if (!recentPathsSaved) {
        m_log->LogMessage(tr("Listen over nylig brukte filer ble ikke lagret: "
                             "innstillingsfilen er låst av et annet program."));
    }
    m_runStartTick = TickCount();

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_log->LogMessage(tr("Krypterer filen..."));
    LogNaming(RunLine(QFileInfo(m_sourceFile).absoluteFilePath(),
                      QFileInfo(m_targetFile).absoluteFilePath(), *plan.recipients));
    if (unnamed) {
        // Never another cipher or transport than the one asked for: the run
        // fails as the engine's would, and the target is not touched.
        RefuseRun(plan, *unnamed);
        return StartOutcome::Started;
    }
    StartJob(std::move(plan));
    return StartOutcome::Started;
}

void RunController::RefuseRun(const RunPlan& plan, const Result& refusal)
{
    EncryptResult result;
    static_cast<Result&>(result) = refusal;
    // Recorded here: no job ever starts.
    const std::vector<std::string> problems = m_session->RefuseJobs(
        plan.jobs, RecipientsRead(plan),
        session::Refusal{session::RefusalKind::NotAllowed, session::TargetCheck::Free, refusal},
        plan.keyTransport);
    AbandonChecks();
    FinishRun(result, problems.front());
}

void RunController::LogNaming(const QString& line)
{
    // Every character of the names escaped, line breaks too: a name cannot forge a line.
    m_log->LogPrintable(QString::fromStdString(EscapeControlCharacters(line.toStdString())));
}

void RunController::LogNotStarted(const QString& line)
{
    // As at any start, the previous run's lines go.
    m_log->BeginRunLog();
    LogNaming(line);
    m_log->EndRunLog();
}

void RunController::RecordStopped(const RunPlan& plan, const session::Refusal& refusal)
{
    m_session->RefuseJobs(plan.jobs, RecipientsRead(plan), refusal, plan.keyTransport);
}

void RunController::StartJob(RunPlan plan)
{
    // The engine reads the user's source and replaces the target only with a
    // complete message, so plain bytes never stand under the target's name, and
    // a failed or cancelled run leaves the target as it was. The recipients
    // checked and shown are the ones used, never a second read of their files;
    // one that could not be used fails the run with its reason.
    m_state = RunState::Running;
    emit runningChanged(true);
    m_job = std::make_unique<EncryptionJob>(*m_session, std::move(plan));
    connect(m_job.get(), &EncryptionJob::progress, this, &RunController::OnProgress);
    connect(m_job.get(), &EncryptionJob::finished, this, &RunController::OnJobFinished);
    m_job->start();
}

void RunController::OnJobFinished(const session::RunSummary& summary)
{
    // Called from the job's own signal: it goes once that has returned.
    m_job.release()->deleteLater();
    if (m_state != RunState::Closing) {
        m_state = RunState::Idle;
    }
    emit runningChanged(false);
    LogRememberProblems(summary.rememberProblems);
    const session::JobOutcome& outcome = summary.outcomes.front();
    FinishRun(outcome.result, outcome.recordProblem);
}

void RunController::OnProgress(std::uint64_t done, std::uint64_t total)
{
    const std::uint64_t share = total == 0 ? 1000 : done * 1000 / total;
    emit progressed(static_cast<int>(share));
}

bool RunController::ConfirmReplacingTarget(RunPlan& plan)
{
    const session::JobsCheck check = m_session->CheckJobs(plan.jobs, plan.answers);
    if (check.questions.empty()) {
        return true; // free, or refused by the run itself with the engine's status
    }
    const std::optional<std::string> existing = FindLiteralPath(plan.jobs.front().target);
    const QString fullPath = QFile::decodeName(existing.value_or(plan.jobs.front().target).c_str());
    // Nei is the default: a stray Enter must not replace yesterday's file.
    const QString question =
        tr("'%1'\nFilen finnes allerede.\nVil du erstatte den? ").arg(Shown(fullPath)) +
        ExistingFileLine(QFileInfo(fullPath));
    if (!AskYesNo(question, Answer::No)) {
        // A box a stop signal closed is no one's answer: the window just goes.
        if (!CloseRequested()) {
            LogNotStarted(TargetNotStartedLine(fullPath));
            RecordStopped(plan, *check.refusals.front());
        }
        return false;
    }
    // Only the file under the name when the run begins is replaced.
    plan.answers.replace = session::ReplaceAnswer::AsChecked;
    return !CloseRequested();
}

void RunController::FinishRun(const EncryptResult& result, const std::string& recordProblem)
{
    // The run's own time: the clock stops before any box is shown.
    const QString elapsed = FormatElapsedTime(TickCount() - m_runStartTick);
    bool chooseRecipient = false;
    QString summary;
    switch (result.status) {
    case Status::Ok:
        summary = tr("Kryptering avsluttet. Forbrukt tid: %1.").arg(elapsed);
        break;
    case Status::Cancelled:
        // The user's own choice, not an error: one summary, no error count.
        summary = tr("Krypteringen ble avbrutt av brukeren. Forbrukt tid: %1.").arg(elapsed);
        break;
    default:
        chooseRecipient = ReportFailure(result);
        // A run has at most one error, so the count is always 1.
        summary = tr("Krypteringen ble avbrutt før den var fullført. Minst 1 feil har oppstått. "
                     "Forbrukt tid: %1.")
                      .arg(elapsed);
        break;
    }
    if (!recordProblem.empty()) {
        m_log->LogMessage(
            tr("Historikken ble ikke oppdatert: %1").arg(QString::fromStdString(recordProblem)));
    }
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
    if (CloseRequested()) { // a window about to close shows no more boxes
        return false;
    }
    const FailureHelp help = HelpFor(result.status, m_certificateFile.isEmpty());
    Prompt prompt;
    prompt.text = HelpString(help.sentence);
    // At a first start, what to do rather than where the run looked.
    if (result.status == Status::CertificateNotFound && !m_recipients->empty() &&
        NothingChosenYet(m_recipients->front())) {
        prompt.text = NothingChosenLine() + u'\n' + NothingChosenHelp();
    }
    prompt.detail = failure;
    if (help.offersChooser && UserMayChooseRecipient()) {
        prompt.extraButton = tr("Velg &mottaker...");
    }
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
