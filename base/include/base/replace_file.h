#pragma once
// The one way a whole file is replaced (settings, known recipients, a saved
// log): through an AtomicFile, so a reader sees the old file or the new one,
// whole, and a failure or a crash leaves the old file as it was.

#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_file.h"

namespace parcelock {

struct ReplaceOptions {
    // The permission bits; by default those of a new file under the umask.
    std::optional<unsigned> mode;
    // Replace only this file (or a link that leads to it); by default
    // whatever regular file stands at the name.
    std::optional<FileId> expected;
    // The owner to hand the new file to, so a replaced file keeps its owner.
    // Only a privileged writer can; for any other the file stays its own.
    struct Owner {
        unsigned uid = 0;
        unsigned gid = 0;
    };
    std::optional<Owner> owner;
};

// Puts bytes at path. A symbolic link at path is itself replaced, never
// written through; a folder, a device or a FIFO at path (or behind a link
// there) never is. Outcome::Done, or the failure with errno saying why:
// EISDIR for a folder, EINVAL for anything else that is no regular file,
// ESTALE when the expected file is no longer there.
AtomicFile::Outcome ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                          const ReplaceOptions& options = {});

} // namespace parcelock
