// What a later run clears away, or finishes, of the temporaries that killed
// runs left (see temporary_files.h).

#include "base/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <span>

#include "base/message_start.h"
#include "base/path_parts.h"
#include "base/unique_fd.h"

namespace parcelock {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// A regular file of the effective user's, open and locked: no writer holds it.
struct OwnFile {
    UniqueFd fd;
    struct stat info {};
    FileId id() const
    {
        return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    }
};

// Opens dirFd/name when it is a regular file of the effective user's that no
// one holds. Another user's file is not even opened; a link is never followed
// and a FIFO never waited on.
bool OpenOwnUnheld(int dirFd, const std::string& name, OwnFile& out)
{
    struct stat named {};
    if (fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        named.st_uid != geteuid()) {
        return false;
    }
    out.fd.reset(
        openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!out.fd || fstat(out.fd.get(), &out.info) != 0 || !S_ISREG(out.info.st_mode) ||
        out.info.st_uid != geteuid() || IdAtName(dirFd, name) != out.id()) {
        return false;
    }
    return flock(out.fd.get(), LOCK_EX | LOCK_NB) == 0; // else its writer lives, or no locks here
}

enum class Content {
    Empty,
    Message,  // begins like this program's messages, and is not longer than declared
    Complete, // ... and is exactly as long
    Other,
};

Content Judge(const OwnFile& file)
{
    if (file.info.st_size == 0) {
        return Content::Empty;
    }
    std::array<unsigned char, kMessageStartBytes> start{};
    const ssize_t got = pread(file.fd.get(), start.data(), start.size(), 0);
    const std::optional<std::uint64_t> length =
        got > 0 ? OwnMessageLength(std::span(start.data(), static_cast<std::size_t>(got)))
                : std::nullopt;
    const auto size = static_cast<std::uint64_t>(file.info.st_size);
    if (!length || size > *length) {
        return Content::Other;
    }
    return size == *length ? Content::Complete : Content::Message;
}

// Removes dirFd/name if it still is the file judged.
void RemoveIfStill(int dirFd, const std::string& name, const OwnFile& file)
{
    if (IdAtName(dirFd, name) == file.id()) {
        unlinkat(dirFd, name.c_str(), 0);
    }
}

// True when the name holds an empty regular file, as the placeholder of a
// commit on a file system that can neither link nor rename without replacing.
bool EmptyFileAt(int dirFd, const std::string& name)
{
    struct stat info {};
    return fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
           info.st_size == 0;
}

// Renames the complete message over the placeholder, as the killed run would
// have, when the placeholder is the user's and no one holds it.
void FinishCommit(int dirFd, const std::string& temporary, const OwnFile& message,
                  const std::string& destination)
{
    OwnFile placeholder;
    if (OpenOwnUnheld(dirFd, destination, placeholder) && placeholder.info.st_size == 0 &&
        IdAtName(dirFd, temporary) == message.id() &&
        renameat(dirFd, temporary.c_str(), dirFd, destination.c_str()) == 0) {
        fsync(dirFd);
    }
}

// A complete message stays when its commit may have been cut short: an empty
// file holds its destination's name (finished now where it can be), or the
// name was cut to fit and its destination cannot be told.
bool KeptForItsCommit(int dirFd, const std::string& temporary, const OwnFile& message,
                      const TemporaryOf& of)
{
    if (of.mayBeCut) {
        return true;
    }
    if (!EmptyFileAt(dirFd, of.destination)) {
        return false;
    }
    FinishCommit(dirFd, temporary, message, of.destination);
    return true;
}

// One call renamed both, so both got the same change time.
bool RenamedTogether(const struct stat& a, const struct stat& b)
{
    const long long apart = static_cast<long long>(a.st_ctim.tv_sec) - b.st_ctim.tv_sec;
    return apart >= -1 && apart <= 1;
}

// A file that the exchange of an agreed replacement brought out of the
// destination's name, while this program's complete message took it, goes
// back; the message, now under the temporary's name, goes.
void RestoreExchanged(int dirFd, const std::string& temporary, const OwnFile& came,
                      const std::string& destination)
{
    OwnFile message;
    if (!OpenOwnUnheld(dirFd, destination, message) || Judge(message) != Content::Complete ||
        !RenamedTogether(came.info, message.info) || IdAtName(dirFd, temporary) != came.id()) {
        return;
    }
    if (renameat2(dirFd, temporary.c_str(), dirFd, destination.c_str(), RENAME_EXCHANGE) == 0) {
        RemoveIfStill(dirFd, temporary, message);
        fsync(dirFd);
    }
}

void Tidy(int dirFd, const std::string& name, const TemporaryOf& of)
{
    OwnFile file;
    if (!OpenOwnUnheld(dirFd, name, file)) {
        return;
    }
    switch (Judge(file)) {
    case Content::Other:
        if (!of.mayBeCut) {
            RestoreExchanged(dirFd, name, file, of.destination);
        }
        return; // never removed: it is not this program's
    case Content::Complete:
        if (KeptForItsCommit(dirFd, name, file, of)) {
            return;
        }
        break;
    case Content::Empty:
    case Content::Message:
        break;
    }
    RemoveIfStill(dirFd, name, file);
}

} // namespace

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
        const std::optional<TemporaryOf> of = DestinationOfTemporary(entry->d_name);
        if (of && (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)) {
            Tidy(dirfd(dir.get()), entry->d_name, *of);
        }
    }
}

void RemoveStaleTemporariesBeside(const std::string& path)
{
    const UniqueFd folder(open(SplitPath(path).folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder) {
        RemoveStaleTemporaries(folder.get());
    }
}

} // namespace parcelock
