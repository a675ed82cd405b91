#include "cli/encrypt_run.h"

#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/recipient_guard.h"
#include "cli/run_support.h"
#include "engine/engine.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

namespace {

// A missing source is reported as such even when the certificate is missing
// too: the engine's own call looks at the source first, and does not come to
// the certificate (a pipe is not read twice) when the source cannot be opened.
std::string LoadFailureText(const CommandLine& commandLine, const RecipientSource& source,
                            const Result& loadResult)
{
    const UniqueFd opened(
        ::open(commandLine.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (opened) {
        return loadResult.message;
    }
    return EncryptFileForRecipient(SourceFile{commandLine.source}, TargetFile{commandLine.target},
                                   source)
        .message;
}

} // namespace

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

    // The recipient is settled and checked before anything is written.
    const RecipientSource source{NamedCertificate(commandLine), CurrentDirectory()};
    const RecipientLoad load = LoadRecipient(source, &interrupt.flag());
    if (!load.result.ok()) {
        WriteError(AsLine(LoadFailureText(commandLine, source, load.result)));
        return FailureStatus(interrupt.signalNumber());
    }
    const RecipientGuard guard(LocateSettingsOfThisProgram(), source, load.recipient,
                               CurrentDirectory());
    if (!RecipientMayBeUsed(guard, commandLine.acceptNewRecipient)) {
        return kExitEncryptionFailed;
    }

    const EncryptResult result = Encrypt(SourceFile{commandLine.source},
                                         TargetFile{commandLine.target}, load.recipient, options);
    if (progress) {
        progress->Clear();
    }
    if (result.ok()) {
        RememberRecipient(guard);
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
