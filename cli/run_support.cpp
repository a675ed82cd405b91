#include "cli/run_support.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "base/printable.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

void WriteError(const std::string& text)
{
    // Messages name files, whose names may hold escape sequences or line breaks.
    const std::string printable = EscapeMessageLine(text);
    std::fwrite(printable.data(), 1, printable.size(), stderr);
    std::fflush(stderr);
}

std::string AsLine(std::string text)
{
    if (text.empty()) {
        text = "Encryption failed.";
    }
    if (text.back() != '\n') {
        text += '\n';
    }
    return text;
}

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

std::string SkippedSettingsText(const SkippedSettingsFile& skipped)
{
    return std::string(kProgramName) + ": settings file " + skipped.path +
           " skipped: " + SkipReasonText(skipped) + "\n";
}

std::string NamedCertificate(const CommandLine& commandLine)
{
    if (!commandLine.certificateFile.empty()) {
        return commandLine.certificateFile;
    }
    const Profile profile = ProfileAt(LocateSettingsOfThisProgram());
    // A settings file passed over could have named another recipient.
    for (const SkippedSettingsFile& skipped : profile.SkippedFiles()) {
        WriteError(SkippedSettingsText(skipped));
    }
    return profile.GetProfileString(kSettingsSection, kKeyCertificateFile);
}

bool ResolveCertificate(const std::string& named, const std::string& discoveryDirectory,
                        const std::atomic<bool>& stop, Recipient& out, std::string& message)
{
    RecipientLoad load = LoadRecipient({named, discoveryDirectory}, &stop);
    if (!load.result.ok()) {
        message = AsLine(load.result.message);
        return false;
    }
    out = std::move(load.recipient);
    return true;
}

TargetCheck CheckTarget(const std::string& target, bool force)
{
    struct stat status {};
    if (!force) {
        return ::lstat(target.c_str(), &status) == 0 ? TargetCheck::Taken : TargetCheck::Free;
    }
    // A link is judged by what it leads to: the commit replaces the link, but a
    // link to a device must not look like a file that may go.
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return TargetCheck::NotRegular;
    }
    return TargetCheck::Free;
}

std::string TargetRefusedText(const std::string& target, TargetCheck check)
{
    if (check == TargetCheck::NotRegular) {
        return target + " is not a regular file; --force replaces only regular files\n";
    }
    return target + " already exists; use --force to replace it\n";
}

int FailureStatus(int signalNumber)
{
    return signalNumber != 0 ? 128 + signalNumber : kExitEncryptionFailed;
}

} // namespace parcelock::cli
