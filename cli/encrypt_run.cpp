#include "encrypt_run.h"

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "run_ledger.h"
#include "run_support.h"
#include "test_points.h"

namespace parcelock::cli {

namespace {

// The exit status for a target refused: the same file is a usage error; a
// name that is taken fails the run.
int TargetRefusedStatus(session::TargetCheck check)
{
    return check == session::TargetCheck::SameFile ? kExitUsage : kExitEncryptionFailed;
}

// The run itself, while the stop signals are handled; its exit status.
int EncryptStoppably(const CommandLine& commandLine, session::Session& session,
                     const std::vector<session::Job>& jobs, const StopSignals& interrupt)
{
    session::RunControl control = ChoicesOf(commandLine);
    if (!DefaultsMayBeUsed(session, jobs, control.keyTransport)) {
        return kExitEncryptionFailed;
    }
    const std::vector<session::CheckedRecipient> recipients =
        CheckRecipients(session, commandLine, interrupt.flag());
    bool usable = true;
    for (const session::CheckedRecipient& recipient : recipients) {
        usable = usable && recipient.usable();
    }

    control.cancel = &interrupt.flag();
    control.encrypted = [](std::size_t) { test_point::Reach(test_point::afterEncrypt); };
    std::unique_ptr<ProgressLine> progress;
    if (usable && !commandLine.quiet && ::isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
        control.progress = [line = progress.get()](std::size_t, std::uint64_t done,
                                                   std::uint64_t total) {
            line->Show(done, total);
        };
    }
    const session::RunSummary summary =
        session.Run(jobs, recipients, AnswersOf(commandLine, session::ReplaceAnswer::Any), control);
    progress.reset(); // wiped
    ReportRemembered(summary, commandLine.quiet);

    const session::JobOutcome& outcome = summary.outcomes.front();
    if (summary.recipientRefusal &&
        summary.recipientRefusal->kind != session::RefusalKind::CertificateUnusable) {
        PrintLines(summary.recipientRefusal->result.message);
        return kExitEncryptionFailed;
    }
    if (outcome.result.ok()) {
        return kExitSuccess;
    }
    PrintError(outcome.result.message);
    if (outcome.target != session::TargetCheck::Free) {
        return TargetRefusedStatus(outcome.target);
    }
    return FailureStatus(interrupt.signalNumber());
}

} // namespace

int RunEncryption(const CommandLine& commandLine, const session::ProgramSetup& setup)
{
    RunLedger ledger(commandLine);
    session::Session session(setup, ledger.Sinks());
    const std::vector<session::Job> jobs{{commandLine.source, commandLine.target}};
    // The target is checked before anything else, so that nothing starts in vain.
    const session::JobsCheck check =
        session.CheckJobs(jobs, AnswersOf(commandLine, session::ReplaceAnswer::Any));
    if (const std::optional<session::Refusal>& refusal = check.refusals.front()) {
        session.RefuseJobs(jobs, nullptr, *refusal, ChoicesOf(commandLine).keyTransport);
        PrintError(refusal->result.message);
        return ledger.ExitStatus(TargetRefusedStatus(refusal->target));
    }
    const StopSignals interrupt;
    const int status = EncryptStoppably(commandLine, session, jobs, interrupt);
    // The outcome is settled: a signal from here to the exit cannot change it.
    BlockStopSignals();
    return ledger.ExitStatus(status);
}

} // namespace parcelock::cli
