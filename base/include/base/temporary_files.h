#pragma once
// The named temporaries of AtomicFile: how they are named, how a writer marks
// one as in use, and how a later run clears away those that nobody uses any
// more (left by a run that was killed or crashed).
//
// A temporary is ".parcelock-tmp-NAME.XXXXXX" beside its destination NAME. Its
// writer holds an exclusive flock on it for as long as it lives, so a file
// with that prefix that can be locked belongs to no live process.

#include <optional>
#include <string>

#include "base/file_id.h"

namespace parcelock {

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

// The destination name of a temporary: what TemporaryName kept of it, and
// whether that may be only its start (a long name cut to fit).
struct TemporaryOf {
    std::string destination;
    bool mayBeCut = false;
};
// Nothing when name does not have the shape TemporaryName gives.
std::optional<TemporaryOf> DestinationOfTemporary(const std::string& name);

// Takes the writer's lock on a temporary just made as dirFd/name and checks
// that the name still holds it. False when a cleaner got to the file first
// (it removes it): the caller makes another. On a file system without locks
// the file is kept unlocked, and no cleaner can remove it either.
bool HoldTemporary(int fd, int dirFd, const std::string& name);

// Clears away in the folder dirFd what killed runs left, and only that: a
// temporary is removed when it is a regular file of the effective user's
// that no process holds and that is empty or begins like this program's
// messages (message_start.h); anything else under such a name stays. Two
// commits that a kill cut short are finished instead:
// - the rename over a placeholder (exfat, vfat): an empty file of the user's
//   under the destination's name, and a temporary holding a complete message,
//   which then takes the name;
// - the exchange of an agreed replacement: a file that came out of the
//   destination's name, under the temporary's name, while this program's
//   complete message stands under the name, both renamed in that one call
//   (their change times agree). The two are exchanged back.
// Never follows a link. Best effort: what cannot be judged stays.
void RemoveStaleTemporaries(int dirFd);
// The same for the folder that holds path.
void RemoveStaleTemporariesBeside(const std::string& path);

} // namespace parcelock
