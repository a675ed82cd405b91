#include "run_support.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include "base/printable.h"
#include "certificate_warnings.h"
#include "settings/content_cipher_setting.h"
#include "settings/defaults_check.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

void WriteError(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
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

std::string Prefixed(const std::string& text)
{
    // Messages name files, whose names may hold escape sequences or line
    // breaks: escaped, the message is one line that cannot rewrite the screen.
    return std::string(kProgramName) + ": " + EscapeMessageLine(AsLine(text));
}

void PrintError(const std::string& text)
{
    WriteError(Prefixed(text));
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

bool CipherFromSettings(std::optional<ContentCipherKind>& cipher, std::string& error)
{
    const ContentCipherChoice setting =
        ReadContentCipherSetting(ProfileAt(LocateSettingsOfThisProgram()));
    if (!setting.kind) {
        error = UnknownContentCipherText(setting);
        return false;
    }
    cipher = setting.kind;
    return true;
}

void PrintDefaultsWarnings(bool quiet)
{
    if (quiet) {
        return;
    }
    for (const std::string& warning :
         UnknownDefaultsSettings(LocateSettingsOfThisProgram().defaultFiles)) {
        PrintError("warning: " + warning);
    }
}

std::string SkippedSettingsText(const SkippedSettingsFile& skipped)
{
    return Prefixed("settings file " + skipped.path + " skipped: " + SkipReasonText(skipped));
}

std::string NamedCertificate(const CommandLine& commandLine)
{
    if (!commandLine.certificateFile.empty()) {
        return commandLine.certificateFile;
    }
    const Profile profile = ProfileAt(LocateSettingsOfThisProgram());
    // A settings file passed over could have named another recipient.
    if (!commandLine.quiet) {
        for (const SkippedSettingsFile& skipped : profile.SkippedFiles()) {
            WriteError(SkippedSettingsText(skipped));
        }
    }
    return profile.GetProfileString(kSettingsSection, kKeyCertificateFile);
}

Result ResolveCertificate(const std::string& named, const std::string& discoveryDirectory,
                          const std::atomic<bool>& stop, Recipient& out)
{
    RecipientLoad load = LoadRecipient({named, discoveryDirectory}, &stop);
    out = std::move(load.recipient);
    if (!load.result.ok()) {
        load.result.message = AsLine(load.result.message);
    }
    return load.result;
}

void PrintCertificateWarnings(const Recipient& recipient, bool quiet)
{
    if (quiet) {
        return;
    }
    for (const std::string& warning : CertificateWarnings(recipient, std::time(nullptr))) {
        PrintError(warning);
    }
}

int FailureStatus(int signalNumber)
{
    return signalNumber != 0 ? 128 + signalNumber : kExitEncryptionFailed;
}

} // namespace parcelock::cli
