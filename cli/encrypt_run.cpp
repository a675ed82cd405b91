#include "encrypt_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "base/stop_signals.h"
#include "base/temporary_files.h"
#include "cli/progress_line.h"
#include "run_ledger.h"
#include "recipient_guard.h"
#include "run_support.h"
#include "target_check.h"
#include "test_hook.h"
#include "engine/engine.h"
#include "history/run_record_of_engine.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

namespace {

// The engine names a source it cannot open before a recipient it cannot load
// (with both missing, the source); this run loads first, to warn before it
// starts, and keeps that order by asking the engine about the source alone.
Result SourceBeforeRecipient(const CommandLine& commandLine, const Result& loadFailure)
{
    if (loadFailure.status != Status::Cancelled) {
        EncryptResult source =
            Encrypt(SourceFile{commandLine.source}, TargetFile{commandLine.target}, Recipient{});
        if (source.status == Status::SourceNotFound || source.status == Status::SourceUnreadable) {
            return source;
        }
    }
    return loadFailure;
}

// Records the run in the ledger.
void Record(RunLedger& ledger, const CommandLine& commandLine, const Recipient* recipient,
            const EncryptResult& result)
{
    ledger.Record(RecordOfRun(kProgramCommandLine, SourceFile{commandLine.source},
                              TargetFile{commandLine.target}, recipient, result));
}

EncryptResult Failure(const Result& result)
{
    EncryptResult whole;
    static_cast<Result&>(whole) = result;
    return whole;
}

// The run itself, while the stop signals are handled; its exit status.
int EncryptStoppably(const CommandLine& commandLine, const StopSignals& interrupt,
                     RunLedger& ledger)
{
    std::string refusal;
    if (!DefaultsMayBeUsed(LocateSettingsOfThisProgram(), &refusal)) {
        Record(ledger, commandLine, nullptr, Failure(RecipientRefused(refusal)));
        return kExitEncryptionFailed;
    }
    const RecipientSource source{NamedCertificate(commandLine), CurrentDirectory()};
    const RecipientLoad load = LoadRecipient(source, &interrupt.flag());
    if (!load.result.ok()) {
        const Result failure = SourceBeforeRecipient(commandLine, load.result);
        Record(ledger, commandLine, &load.recipient, Failure(failure));
        PrintError(failure.message);
        return FailureStatus(interrupt.signalNumber());
    }
    PrintCertificateWarnings(load.recipient, commandLine.quiet);
    // Checked before anything is written.
    const RecipientGuard guard(LocateSettingsOfThisProgram(), source, load.recipient,
                               CurrentDirectory());
    refusal.clear();
    if (!RecipientMayBeUsed(guard, commandLine.acceptNewRecipient, commandLine.quiet, &refusal)) {
        Record(ledger, commandLine, &load.recipient, Failure(RecipientRefused(refusal)));
        return kExitEncryptionFailed;
    }

    EncryptOptions options;
    options.cancel = &interrupt.flag();
    options.replace = commandLine.force ? ReplacePolicy::Always : ReplacePolicy::Never;
    options.cipher = commandLine.cipher.value_or(ContentCipherKind::TripleDesCbc);
    std::unique_ptr<ProgressLine> progress;
    if (!commandLine.quiet && ::isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
        options.progress = [line = progress.get()](std::uint64_t done, std::uint64_t total) {
            line->Show(done, total);
        };
    }
    EncryptResult result = Encrypt(SourceFile{commandLine.source}, TargetFile{commandLine.target},
                                   load.recipient, options);
    test_hook::Reach(test_hook::afterEncrypt);
    if (progress) {
        progress->Clear();
    }
    if (result.ok()) {
        RememberRecipient(guard, commandLine.quiet);
    }
    const TargetCheck refused = TargetCheckOf(result.status);
    if (refused != TargetCheck::Free) {
        // Something took the name while the run worked: as if it had been there at the start.
        result.message = TargetRefusedText(commandLine.source, commandLine.target, refused);
    }
    Record(ledger, commandLine, &load.recipient, result);
    if (result.ok()) {
        return kExitSuccess;
    }
    if (refused != TargetCheck::Free) {
        PrintError(result.message);
        return TargetRefusedStatus(refused);
    }
    PrintError(result.message);
    return FailureStatus(interrupt.signalNumber());
}

} // namespace

int RunEncryption(const CommandLine& commandLine)
{
    RunLedger ledger(commandLine);
    const TargetCheck check =
        CheckTarget(commandLine.source, commandLine.target, commandLine.force);
    if (check != TargetCheck::Free) {
        // A refused run still clears what killed runs left in the target's folder.
        RemoveStaleTemporariesBeside(commandLine.target);
        const std::string refusal =
            TargetRefusedText(commandLine.source, commandLine.target, check);
        Record(ledger, commandLine, nullptr, Failure(Result{StatusOf(check), refusal}));
        PrintError(refusal);
        return ledger.ExitStatus(TargetRefusedStatus(check));
    }
    const StopSignals interrupt;
    const int status = EncryptStoppably(commandLine, interrupt, ledger);
    // The outcome is settled: a signal from here to the exit cannot change it.
    BlockStopSignals();
    return ledger.ExitStatus(status);
}

} // namespace parcelock::cli
