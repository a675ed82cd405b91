#include "cli/run_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const std::string lines = AsLine(text);
    const std::string prefix = std::string(kProgramName) + ": ";
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = lines.find('\n', start) + 1;
        out += prefix;
        out.append(lines, start, end - start);
        start = end;
    }
    return out;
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

std::string NamedCertificate(const CommandLine& commandLine)
{
    if (!commandLine.certificateFile.empty()) {
        return commandLine.certificateFile;
    }
    return ProfileAt(LocateSettingsOfThisProgram())
        .GetProfileString(kSettingsSection, kKeyCertificateFile);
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

namespace {

struct Entry {
    std::string folder; // resolved
    std::string name;
};

// The folder (resolved) and the last part of path, that part left as it is.
bool EntryOf(const std::string& path, Entry& entry)
{
    entry.name = BaseName(path);
    if (entry.name.empty()) {
        return false;
    }
    const std::size_t slash = path.rfind('/', path.find_last_not_of('/'));
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return false;
    }
    entry.folder = resolved.get();
    return true;
}

bool SameEntry(const std::string& source, const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(source.c_str(), nullptr),
                                                               &std::free);
    Entry sourceEntry;
    Entry pathEntry;
    return resolved && EntryOf(resolved.get(), sourceEntry) && EntryOf(path, pathEntry) &&
           sourceEntry.folder == pathEntry.folder && sourceEntry.name == pathEntry.name;
}

} // namespace

bool IsSourceItself(const std::string& source, const std::string& path)
{
    struct stat sourceStatus {};
    struct stat pathStatus {};
    if (::stat(source.c_str(), &sourceStatus) != 0 || ::lstat(path.c_str(), &pathStatus) != 0 ||
        sourceStatus.st_dev != pathStatus.st_dev || sourceStatus.st_ino != pathStatus.st_ino) {
        return false;
    }
    // With one name only, any spelling that reaches the file is that name
    // (a file system that ignores letter case gives no other clue).
    return pathStatus.st_nlink <= 1 || SameEntry(source, path);
}

TargetCheck CheckTarget(const std::string& source, const std::string& target, bool force)
{
    if (IsSourceItself(source, target)) {
        return TargetCheck::SameFile;
    }
    // A link is judged by what it leads to: the commit would replace the link,
    // but a link to a device must not look like a file that may go.
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return S_ISDIR(status.st_mode) ? TargetCheck::Folder : TargetCheck::NotRegular;
    }
    if (!force && ::lstat(target.c_str(), &status) == 0) {
        return TargetCheck::Taken;
    }
    return TargetCheck::Free;
}

std::string TargetRefusedText(const std::string& source, const std::string& target,
                              TargetCheck check)
{
    switch (check) {
    case TargetCheck::SameFile:
        return "SOURCE " + source + " and TARGET " + target +
               " are the same file; the plain file would be lost\n";
    case TargetCheck::Folder:
        return target + " is a folder, not a file\n";
    case TargetCheck::NotRegular:
        return target + " is not a regular file; --force replaces only regular files\n";
    case TargetCheck::Taken:
    case TargetCheck::Free:
        break;
    }
    return target + " already exists; use --force to replace it\n";
}

int TargetRefusedStatus(TargetCheck check)
{
    return check == TargetCheck::SameFile ? kExitUsage : kExitEncryptionFailed;
}

int FailureStatus(int signalNumber)
{
    return signalNumber != 0 ? 128 + signalNumber : kExitEncryptionFailed;
}

} // namespace parcelock::cli
