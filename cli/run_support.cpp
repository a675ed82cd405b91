#include "cli/run_support.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/printable.h"
#include "engine/engine.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

namespace {

std::string SystemText(int code)
{
    std::string text;
    FormatSystemError(text, code);
    return text;
}

bool WriteAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t put = ::write(fd, data, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        length -= static_cast<std::size_t>(put);
    }
    return true;
}

constexpr std::size_t kCertificateLimit = std::size_t{1} << 20;

// Copies what fd gives until its end into an anonymous in-memory file, at
// most one byte over the certificate limit so an overlong one still fails as
// such. False with errno on failure; EINTR only once stop is set.
bool CopyToMemory(int fd, const std::atomic<bool>& stop, UniqueFd& copy)
{
    copy.reset(::memfd_create("certificate", MFD_CLOEXEC));
    if (!copy) {
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    std::size_t total = 0;
    while (total <= kCertificateLimit) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR && !stop.load()) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!WriteAll(copy.get(), buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
        total += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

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
                        const std::atomic<bool>& stop, ResolvedCertificate& out,
                        std::string& message)
{
    out = ResolvedCertificate{};
    // Open the certificate the way a run does, without waiting for a writer,
    // to see whether it is a pipe.
    UniqueFd file;
    if (named.empty()) {
        std::string reason;
        file = FindRecipientCertificate(reason, discoveryDirectory);
        if (!file) {
            message = "Error opening certificate file. " + reason + "\n";
            return false;
        }
    } else {
        file.reset(::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    }
    struct stat status {};
    if (file && ::fstat(file.get(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        // A pipe gives its bytes once; every file of the batch needs them.
        const int flags = ::fcntl(file.get(), F_GETFL);
        if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            !CopyToMemory(file.get(), stop, out.copy)) {
            message = errno == EINTR ? std::string(kCancelledMessage)
                                     : "Error reading certificate file " + named + ". " +
                                           SystemText(errno) + "\n";
            return false;
        }
        out.path = "/proc/self/fd/" + std::to_string(out.copy.get());
    } else {
        out.path = named;
    }

    RecipientCertificateInfo info;
    if (DescribeRecipientCertificate(out.path, discoveryDirectory, info, message) != 1) {
        message = AsLine(message);
        return false;
    }
    if (out.path.empty()) {
        out.path = info.path; // what discovery found, for every file
    }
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
