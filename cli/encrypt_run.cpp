#include "cli/encrypt_run.h"

#include <memory>
#include <string>

#include <unistd.h>

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/run_support.h"
#include "engine/engine.h"

namespace parcelock::cli {

int RunEncryption(const CommandLine& commandLine)
{
    const TargetCheck check = CheckTarget(commandLine.target, commandLine.force);
    if (check != TargetCheck::Free) {
        WriteError(std::string(kProgramName) + ": " + TargetRefusedText(commandLine.target, check));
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

    const EncryptResult result = EncryptFileForRecipient(
        SourceFile{commandLine.source}, TargetFile{commandLine.target},
        RecipientSource{NamedCertificate(commandLine), CurrentDirectory()}, options);
    if (progress) {
        progress->Clear();
    }
    if (result.ok()) {
        return kExitSuccess;
    }
    if (result.status == Status::TargetExists) {
        // The name was taken while the run worked: as if it had been there at the start.
        WriteError(std::string(kProgramName) + ": " +
                   TargetRefusedText(commandLine.target, TargetCheck::Taken));
        return kExitUsage;
    }
    WriteError(AsLine(result.message));
    return FailureStatus(interrupt.signalNumber());
}

} // namespace parcelock::cli
