#include "cli/encrypt_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/run_support.h"
#include "cli/test_hook.h"
#include "engine/engine.h"

namespace parcelock::cli {

namespace {

// The run itself, while the stop signals are handled; its exit status.
int EncryptStoppably(const CommandLine& commandLine, const StopSignals& interrupt)
{
    EncryptOptions options;
    options.cancel = &interrupt.flag();
    options.replace = commandLine.force ? ReplacePolicy::Always : ReplacePolicy::Never;
    std::unique_ptr<ProgressLine> progress;
    if (!commandLine.quiet && ::isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
        options.progress = [line = progress.get()](std::uint64_t done, std::uint64_t total) {
            line->Show(done, total);
        };
    }
    const EncryptResult result = EncryptFileForRecipient(
        SourceFile{commandLine.source}, TargetFile{commandLine.target},
        RecipientSource{NamedCertificate(commandLine), CurrentDirectory()}, options);
    test_hook::Reach(test_hook::afterEncrypt);
    if (progress) {
        progress->Clear();
    }
    if (result.ok()) {
        return kExitSuccess;
    }
    const TargetCheck refused = TargetCheckOf(result.status);
    if (refused != TargetCheck::Free) {
        // Something took the name while the run worked: as if it had been there at the start.
        PrintError(TargetRefusedText(commandLine.source, commandLine.target, refused));
        return TargetRefusedStatus(refused);
    }
    PrintError(result.message);
    return FailureStatus(interrupt.signalNumber());
}

} // namespace

int RunEncryption(const CommandLine& commandLine)
{
    const TargetCheck check =
        CheckTarget(commandLine.source, commandLine.target, commandLine.force);
    if (check != TargetCheck::Free) {
        PrintError(TargetRefusedText(commandLine.source, commandLine.target, check));
        return TargetRefusedStatus(check);
    }
    const StopSignals interrupt;
    const int status = EncryptStoppably(commandLine, interrupt);
    // The outcome is settled: a signal from here to the exit cannot change it.
    BlockStopSignals();
    return status;
}

} // namespace parcelock::cli
