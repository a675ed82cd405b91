#pragma once
// What the engine checks about the target's name before it writes and before
// it commits, and how a failure there is reported.

#include <cstdint>
#include <string>

#include "base/atomic_file.h"
#include "engine/engine.h"

namespace parcelock {

// True when the target's directory entry is the source file's own: replacing
// it would destroy the plain file. The target's last component is not
// resolved (a link there is replaced as a link) but its folder is; the source
// is resolved fully. A second hard link to the source is another entry.
bool TargetIsSourcesOwnEntry(int sourceFd, const std::string& sourcePath,
                             const std::string& targetPath);

// WriteFailed with ENAMETOOLONG, as the commit would give, when the target's
// own name is longer than its folder's file system takes. Checked before any
// work: otherwise only the commit finds out, after the whole file is written
// (a named temporary is cut to fit, so creating it does not).
Result CheckTargetNameLength(const std::string& targetPath);

// The failure of creating the target, by AtomicFile's outcome and, for
// Failed, by errno.
Result TargetFailure(AtomicFile::Outcome outcome, const std::string& targetPath, int error);

// The failure of giving the finished target its name: a write failure
// (nothing was opened then), or what stood at the name.
Result CommitFailure(AtomicFile::Outcome outcome, int error);

// The failure of a write to the target; EINTR means a cancel came while it waited.
Result WriteFailure(int error);

} // namespace parcelock
