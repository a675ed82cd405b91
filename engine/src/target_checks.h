#pragma once
// What the engine checks about the target's name before it writes and before
// it commits, and how a failure there is reported.

#include <cstdint>
#include <string>

#include "atomic_file.h"
#include "engine/engine.h"

namespace parcelock {

// True when the target's directory entry is the source file's own: replacing
// it would destroy the plain file. The target's last component is not
// resolved (a link there is replaced as a link) but its folder is; the source
// is resolved fully. A second hard link to the source is another entry.
bool TargetIsSourcesOwnEntry(int sourceFd, const std::string& sourcePath,
                             const std::string& targetPath);

// True when the name targetPath (or what a link there leads to) is the file
// with this device and inode number.
bool TargetIsFile(const std::string& targetPath, std::uint64_t device, std::uint64_t inode);

// The failure of creating or committing the target, by AtomicFile's outcome
// and, for Failed, by errno.
Result TargetFailure(AtomicFile::Outcome outcome, const std::string& targetPath, int error);

// The failure of a write to the target; EINTR means a cancel came while it waited.
Result WriteFailure(int error);

} // namespace parcelock
