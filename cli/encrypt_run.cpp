#include "cli/encrypt_run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/settings_location.h"
#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "engine/engine.h"

namespace parcelock::cli {

namespace {

void WriteError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The certificate named on the command line, else the one the settings name
// (found as the window finds them); empty lets the engine look in the current
// directory.
std::string CertificateFor(const CommandLine& commandLine)
{
    if (!commandLine.certificateFile.empty()) {
        return commandLine.certificateFile;
    }
    return ProfileAt(LocateSettingsOfThisProgram()).GetProfileString(kSettingsSection,
                                                                     kKeyCertificateFile);
}

// The current directory with a slash appended, where discovery looks.
std::string CurrentDirectory()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "./";
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    if (buffer.empty() || buffer.back() != '/') {
        buffer += '/';
    }
    return buffer;
}

bool Exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

int RunEncryption(const CommandLine& commandLine)
{
    if (!commandLine.force && Exists(commandLine.target)) {
        WriteError(std::string(kProgramName) + ": " + commandLine.target +
                   " already exists; use --force to replace it\n");
        return kExitUsage;
    }

    const StopSignals interrupt;
    EncryptOptions options;
    options.cancel = &interrupt.flag();
    std::unique_ptr<ProgressLine> progress;
    if (::isatty(STDERR_FILENO)) {
        progress = std::make_unique<ProgressLine>(STDERR_FILENO);
        options.progress = [line = progress.get()](std::uint64_t done, std::uint64_t total) {
            line->Show(done, total);
        };
    }

    std::string message;
    const int encrypted =
        EncryptFileForRecipient(commandLine.source, commandLine.target, CertificateFor(commandLine),
                                message, CurrentDirectory(), options);
    if (progress) {
        progress->Clear();
    }
    if (encrypted == 1) {
        return kExitSuccess;
    }

    if (message.empty()) {
        message = "Encryption failed.";
    }
    if (message.back() != '\n') {
        message += '\n';
    }
    WriteError(message);
    const int signalNumber = interrupt.signalNumber();
    if (signalNumber != 0 && message == kCancelledMessage) {
        return 128 + signalNumber;
    }
    return kExitEncryptionFailed;
}

} // namespace parcelock::cli
