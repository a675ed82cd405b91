#include "settings/profile.h"

#include "settings/ini_text.h"
#include "base/unique_fd.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

using ini::HasLineBreakOrNul;
using ini::IsValidKeyName;
using ini::IsValidSectionName;
using ini::TrimBlanks;
using ini::WithValue;
bool ReadAll(int fd, std::string& content)
{
    content.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    // Non-blocking, so that a pipe put in the file's place cannot hang a read.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        return std::nullopt;
    }
    std::string content;
    if (!ReadAll(file.get(), content)) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> ReadValue(const std::string& file, const std::string& section,
                                     const std::string& key)
{
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    if (sectionName.empty() || keyName.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> content = ReadFile(file);
    if (!content) {
        return std::nullopt;
    }
    const std::optional<std::string_view> value = ini::FindValue(*content, sectionName, keyName);
    if (!value) {
        return std::nullopt;
    }
    return std::string(*value);
}

// Writes go through the real file, so a settings file reached by a symbolic
// link stays a link.
std::string ResolvedPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// The folder part of a path ("." for a bare name) and the name in it.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts SplitPath(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The settings file opened for a change, with its folder locked. The lock sits
// on the folder because a change replaces the file itself: a lock on the old
// file would guard nothing once the new one is renamed into place.
struct LockedFile {
    UniqueFd folderLock;
    UniqueFd file;
    struct stat status {};
    bool created = false;
};

// Where the folder cannot be locked (an unreadable folder; file systems that
// lock only files opened for writing), the change goes ahead unlocked: the
// rename still keeps the file whole, only a simultaneous change of another
// key may then be lost.
void LockFolder(const std::string& folder, UniqueFd& lock)
{
    lock = UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    while (lock && ::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            lock.reset();
        }
    }
}

bool OpenLocked(const std::string& path, LockedFile& locked)
{
    LockFolder(SplitPath(path).folder, locked.folderLock);
    // Opened for writing although it is only read: a file the user may not
    // write is not replaced behind its back.
    locked.file = UniqueFd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!locked.file && errno == ENOENT) {
        // Created here so that a new file gets the usual mode (0666 less the umask).
        locked.file = UniqueFd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        locked.created = static_cast<bool>(locked.file);
    }
    return locked.file && ::fstat(locked.file.get(), &locked.status) == 0 &&
           S_ISREG(locked.status.st_mode);
}

void SyncDirectory(const std::string& directory)
{
    UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        ::fsync(dir.get());
    }
}

// Puts content at path by way of a new file in the same folder, so a reader
// sees either the old file or the new one, whole. The new file keeps the old
// one's owner and permission bits.
bool ReplaceFile(const std::string& path, std::string_view content, const struct stat& old)
{
    const PathParts parts = SplitPath(path);
    std::string temporary = parts.folder + "/." + parts.name + ".XXXXXX";

    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file) {
        return false;
    }
    bool ok = WriteAll(file.get(), content);
    if (ok && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
        // Only a privileged writer may hand the new file to the old owner; for
        // any other writer it becomes the writer's own, which does no harm.
    }
    ok = ok && ::fchmod(file.get(), old.st_mode & 07777) == 0;
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncDirectory(parts.folder);
    return true;
}

} // namespace

int GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                  int defaultValue)
{
    const std::optional<std::string> value = ReadValue(file, section, key);
    if (!value || value->empty()) {
        return defaultValue;
    }
    std::string_view digits = *value;
    bool negative = false;
    if (digits.front() == '-' || digits.front() == '+') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<std::int64_t>(INT_MAX) + 1) {
            magnitude = static_cast<std::int64_t>(INT_MAX) + 1; // saturate, no overflow
        }
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(signedValue);
}

std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& defaultValue)
{
    std::optional<std::string> value = ReadValue(file, section, key);
    return value ? std::move(*value) : defaultValue;
}

bool WriteProfileInt(const std::string& file, const std::string& section, const std::string& key,
                     int value)
{
    return WriteProfileString(file, section, key, std::to_string(value));
}

bool WriteProfileString(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value)
{
    const std::string_view sectionName = TrimBlanks(section);
    const std::string_view keyName = TrimBlanks(key);
    // A line break in any part would add a line of its own choosing to the
    // file (a file name could smuggle in "CertificateFile=..."): refused.
    if (!IsValidSectionName(sectionName) || !IsValidKeyName(keyName) || HasLineBreakOrNul(value)) {
        return false;
    }

    const std::string path = ResolvedPath(file);
    LockedFile locked;
    const bool opened = OpenLocked(path, locked);
    std::string content;
    if (!opened || !ReadAll(locked.file.get(), content)) {
        if (locked.created) {
            ::unlink(path.c_str());
        }
        return false;
    }
    const std::string updated = WithValue(content, sectionName, keyName, value);
    if (updated == content) {
        return true;
    }
    if (!ReplaceFile(path, updated, locked.status)) {
        if (locked.created) {
            ::unlink(path.c_str()); // still ours: the folder is locked
        }
        return false;
    }
    return true;
}

std::string DirectoryOfExecutablePath(const std::string& executablePath)
{
    const std::size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return executablePath.substr(0, slash);
}

std::string ExecutableDirectory()
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return ".";
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return DirectoryOfExecutablePath(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ProfilePathBesideExecutable()
{
    return ExecutableDirectory() + "/Parcelock.INI";
}

} // namespace parcelock
