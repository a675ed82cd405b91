#include "cli/encrypt_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/run_ledger.h"
#include "cli/run_support.h"
#include "engine/engine.h"
#include "history/run_record_of_engine.h"

namespace parcelock::cli {

int RunEncryption(const CommandLine& commandLine)
{
    const SourceFile source{commandLine.source};
    const TargetFile target{commandLine.target};
    RunLedger ledger(commandLine);
    const TargetCheck check = CheckTarget(commandLine.target, commandLine.force);
    if (check != TargetCheck::Free) {
        const std::string refusal = TargetRefusedText(commandLine.target, check);
        const Status status =
            check == TargetCheck::Taken ? Status::TargetExists : Status::TargetNotRegular;
        ledger.Record(
            RecordOfRun(kProgramCommandLine, source, target, nullptr, Result{status, refusal}));
        WriteError(std::string(kProgramName) + ": " + refusal);
        return kExitUsage;
    }

    const StopSignals interrupt;
    EncryptOptions options;
    options.cancel = &interrupt.flag();
    options.replace = commandLine.force ? ReplacePolicy::Always : ReplacePolicy::Never;
    std::unique_ptr<ProgressLine> progress;
    if (::isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
        options.progress = [line = progress.get()](std::uint64_t done, std::uint64_t total) {
            line->Show(done, total);
        };
    }

    RecordedEncryption run = EncryptForRecord(
        source, target, RecipientSource{NamedCertificate(commandLine), CurrentDirectory()},
        options);
    EncryptResult& result = run.result;
    if (progress) {
        progress->Clear();
    }
    if (result.status == Status::TargetExists) {
        // The name was taken while the run worked: as if it had been there at the start.
        result.message = TargetRefusedText(commandLine.target, TargetCheck::Taken);
    }
    ledger.Record(RecordOfRun(kProgramCommandLine, source, target, &run.recipient, result));
    if (result.ok()) {
        return kExitSuccess;
    }
    if (result.status == Status::TargetExists) {
        WriteError(std::string(kProgramName) + ": " + result.message);
        return kExitUsage;
    }
    WriteError(AsLine(result.message));
    return FailureStatus(interrupt.signalNumber());
}

} // namespace parcelock::cli
