#include "base/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "base/unique_fd.h"

namespace parcelock {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kRandomLetters = 6;

FileId IdOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The longest start of name that fits in room bytes without splitting a
// UTF-8 sequence: removable media store names as UTF-16 and refuse a broken one.
std::string CutAtCharacter(const std::string& name, std::size_t room)
{
    if (name.size() <= room) {
        return name;
    }
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// The shape TemporaryName gives: the prefix, at least one byte of a name, a
// full stop and the random letters.
bool LooksLikeTemporary(const char* name)
{
    const std::size_t length = std::strlen(name);
    const std::size_t prefixLength = std::strlen(kTemporaryPrefix);
    if (length < prefixLength + 2 + kRandomLetters ||
        std::strncmp(name, kTemporaryPrefix, prefixLength) != 0 ||
        name[length - kRandomLetters - 1] != '.') {
        return false;
    }
    for (std::size_t i = length - kRandomLetters; i < length; ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// Removes dirFd/name when it is a regular file with no lock on it.
void RemoveIfStale(int dirFd, const char* name)
{
    const UniqueFd fd(
        openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        return; // its writer lives, or this file system cannot tell
    }
    // Holding the lock, make sure the name still is the file that was locked.
    if (IdAtName(dirFd, name) == IdOf(info)) {
        unlinkat(dirFd, name, 0);
    }
}

} // namespace

std::optional<FileId> IdOfOpenFile(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return IdOf(info);
}

std::optional<FileId> IdAtName(int dirFd, const std::string& name)
{
    struct stat info {};
    if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return IdOf(info);
}

std::optional<FileId> IdBehindName(int dirFd, const std::string& name)
{
    struct stat info {};
    if (fstatat(dirFd, name.c_str(), &info, 0) != 0) {
        return std::nullopt;
    }
    return IdOf(info);
}

std::string TemporaryName(const std::string& destinationName)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t room = kMaxNameBytes - std::strlen(kTemporaryPrefix) - 1 - kRandomLetters;
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = kTemporaryPrefix + CutAtCharacter(destinationName, room) + ".";
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

bool HoldTemporary(int fd, int dirFd, const std::string& name)
{
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
        return false; // a cleaner has it locked and is removing it
    }
    const std::optional<FileId> opened = IdOfOpenFile(fd);
    return opened && IdAtName(dirFd, name) == opened;
}

void RemoveStaleTemporaries(int dirFd)
{
    const int listing = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    const std::unique_ptr<DIR, DirCloser> dir(fdopendir(listing));
    if (!dir) {
        close(listing);
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        if (!LooksLikeTemporary(entry->d_name) ||
            (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)) {
            continue;
        }
        RemoveIfStale(dirfd(dir.get()), entry->d_name);
    }
}

} // namespace parcelock
