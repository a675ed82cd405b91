#pragma once
// A file written beside its destination and given the destination's name only
// when complete, so a failure or a crash never leaves a half-written
// destination, and, where the file system allows, no temporary either.
//
// The file is written unnamed (O_TMPFILE) and linked in at the end. Where the
// file system cannot make unnamed files, it falls back to a hidden named
// temporary ".NAME.XXXXXX", removed unless committed. Replacing an existing
// destination links the finished file under a hidden random name and renames
// that over the destination at once: only a crash between those two calls can
// leave that complete copy behind. Without replacing, the finished file is
// linked (or renamed with RENAME_NOREPLACE) straight to the name, which never
// replaces whatever took the name meanwhile.

#include <string>

#include "base/unique_fd.h"

namespace parcelock {

class AtomicFile {
public:
    enum class Temporary { Unnamed, Named }; // Named: for tests of the fallback
    enum class Outcome {
        Done,
        Failed,     // errno says why
        Exists,     // not replacing, and the name is taken
        Directory,  // the destination is a folder
        NotRegular, // the destination is a device, FIFO, socket...
    };

    AtomicFile(std::string destination, bool replaceExisting,
               Temporary preferred = Temporary::Unnamed);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // removes the temporary file unless committed

    // Checks what stands at the destination, then creates the private
    // temporary file in the destination's folder. Nothing is written before.
    Outcome Create();
    int fd() const { return m_fd.get(); }
    bool unnamed() const { return m_unnamed; }
    // The named temporary's path; empty while the file is unnamed.
    std::string temporaryPath() const;

    // Flushes to disk; errno on failure.
    bool Sync();
    // Gives the file a new file's permissions and the destination's name.
    Outcome Commit();

private:
    Outcome CommitUnnamed();
    Outcome CommitNamed();
    bool CreateNamed();

    std::string m_destination;
    std::string m_directory;
    std::string m_name;
    bool m_replace;
    Temporary m_preferred;
    UniqueFd m_dir; // the destination's folder, for the *at calls
    UniqueFd m_fd;
    std::string m_temporaryName; // in m_dir; empty while unnamed
    bool m_unnamed = false;
    bool m_committed = false;
};

// A new file's permission bits under the process's umask.
unsigned NewFileMode();

} // namespace parcelock
