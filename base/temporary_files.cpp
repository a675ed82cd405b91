/*
 * Makes and recognizes the names of temporaries, and tells files apart by device and inode.
 * TemporaryName joins the prefix, the destination's name, a dot and six random letters or digits;
 * DestinationOfTemporary takes the same layout apart, so the two must change together.
 * HoldTemporary locks an open temporary and then makes sure that its name still leads to it.
 */
#include "base/temporary_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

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
    // name[end] is the first byte dropped. While it is a continuation byte the cut lies inside a
    // character, so it moves back to that character's lead byte, which is dropped too.
    std::size_t end = room;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

// What the prefix, the dot and the random letters leave of the longest name.
constexpr std::size_t kNameRoom =
    kMaxNameBytes - std::char_traits<char>::length(kTemporaryPrefix) - 1 - kRandomLetters;

bool IsLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool LocksUnsupported(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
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

// A symbolic link at the name gives the link's own identity, where IdBehindName gives that of its
// target.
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
    std::random_device random;
    // sizeof counts the closing NUL too, so the last index is 63 - 2 = 61, the digit 9.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string name = kTemporaryPrefix + CutAtCharacter(destinationName, kNameRoom) + ".";
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        name += kLetters[pick(random)];
    }
    return name;
}

std::optional<TemporaryOf> DestinationOfTemporary(const std::string& name)
{
    const std::size_t prefixLength = std::strlen(kTemporaryPrefix);
    // The 2 is the dot and at least one byte of destination name.
    if (name.size() < prefixLength + 2 + kRandomLetters || name.rfind(kTemporaryPrefix, 0) != 0 ||
        name[name.size() - kRandomLetters - 1] != '.') {
        return std::nullopt;
    }
    for (std::size_t i = name.size() - kRandomLetters; i < name.size(); ++i) {
        if (!IsLetterOrDigit(name[i])) {
            return std::nullopt;
        }
    }
    std::string destination =
        name.substr(prefixLength, name.size() - prefixLength - kRandomLetters - 1);
    // A cut ends at most three bytes short of the room (a four-byte character).
    const bool mayBeCut = destination.size() + 3 >= kNameRoom;
    return TemporaryOf{std::move(destination), mayBeCut};
}

bool HoldTemporary(int fd, int dirFd, const std::string& name)
{
    // Where the file system has no locks, the temporary is used without one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && !LocksUnsupported(errno)) {
        return false; // a cleaner has it locked and is removing it
    }
    // The lock belongs to the open file, not to its name: a cleaner may have removed the name just
    // before the lock was gained. Comparing before locking would leave that gap open.
    const std::optional<FileId> opened = IdOfOpenFile(fd);
    return opened && IdAtName(dirFd, name) == opened;
}

} // namespace parcelock
