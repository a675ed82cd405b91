#pragma once
// The named temporaries of AtomicFile: how they are named, how a writer marks
// one as in use, and how a later run clears away those that nobody uses any
// more (left by a run that was killed or crashed).
//
// A temporary is ".parcelock-tmp-NAME.XXXXXX" beside its destination NAME. Its
// writer holds an exclusive flock on it for as long as it lives, so a file
// with that prefix that can be locked belongs to no live process.

#include <cstdint>
#include <optional>
#include <string>

namespace parcelock {

// Which file a name or descriptor stands for.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> IdOfOpenFile(int fd);
// The file at dirFd/name itself, a symbolic link not followed.
std::optional<FileId> IdAtName(int dirFd, const std::string& name);
// The file that dirFd/name leads to, following symbolic links (what stat says).
std::optional<FileId> IdBehindName(int dirFd, const std::string& name);

inline constexpr const char* kTemporaryPrefix = ".parcelock-tmp-";

// A fresh name for a temporary of the destination name: the prefix, the name
// (cut at a character boundary so the whole fits a 255-byte name) and six
// random letters.
std::string TemporaryName(const std::string& destinationName);

// Takes the writer's lock on a temporary just made as dirFd/name and checks
// that the name still holds it. False when a cleaner got to the file first
// (it removes it): the caller makes another. On a file system without locks
// the file is kept unlocked, and no cleaner can remove it either.
bool HoldTemporary(int fd, int dirFd, const std::string& name);

// Removes every regular file with the prefix in the folder dirFd that no
// process holds; never follows a link. Best effort: what cannot be opened,
// locked or removed stays.
void RemoveStaleTemporaries(int dirFd);

} // namespace parcelock
