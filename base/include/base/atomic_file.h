#pragma once
// A file written beside its destination and given the destination's name only
// when complete (the engine's targets; any writer that must never leave half a
// file), so a failure or a crash never leaves a half-written
// destination, and, where the file system allows, no temporary either.
//
// The file is written unnamed (O_TMPFILE) and linked in at the end. Where the
// file system cannot make unnamed files (removable media, many network file
// systems), it falls back to a named temporary (see temporary_files.h) that
// its writer holds locked, removed unless committed; the next run into the
// folder clears away one that a kill left behind, or finishes its commit
// (see RemoveStaleTemporaries).
//
// Committing never replaces what it must not:
// - Never: the finished file is linked (or renamed with RENAME_NOREPLACE)
//   to the name, which fails on whatever took the name meanwhile. Where the
//   kernel refuses both (exfat, vfat), the name is first created exclusively
//   as an empty placeholder that this run owns, and the temporary renamed over
//   it; a crash between those two calls leaves that empty file, and the next
//   run into the folder finishes the rename.
// - Always: a regular file under the name is replaced (a folder, device or
//   FIFO never is).
// - Expected: only the file given by its device and inode (the name itself,
//   or what a link there leads to) is replaced; where the kernel can, the two
//   names are exchanged and the file that came out is checked, so another
//   file that took the name meanwhile is put back. The caller keeps the
//   file open from the moment it was agreed to (AgreedTarget), so that
//   FUSE keeps its inode number.
// Replacing an unnamed file links it under a hidden temporary name first and
// renames that over the destination at once.

#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "base/temporary_files.h"

namespace parcelock {

class AtomicFile {
public:
    enum class Temporary { Unnamed, Named }; // Named: for tests of the fallback
    enum class Replace { Never, Always, Expected };
    enum class Outcome {
        Done,
        Failed,     // errno says why
        Exists,     // not replacing, and the name is taken
        Changed,    // Expected: the name holds another file, or none
        Directory,  // the destination is a folder
        NotRegular, // the destination is a device, FIFO, socket...
    };

    // expected: the file that Replace::Expected may replace.
    AtomicFile(std::string destination, Replace replace, FileId expected = {},
               Temporary preferred = Temporary::Unnamed);
    AtomicFile(std::string destination, bool replaceExisting,
               Temporary preferred = Temporary::Unnamed)
        : AtomicFile(std::move(destination), replaceExisting ? Replace::Always : Replace::Never, {},
                     preferred)
    {}
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // removes the temporary file unless committed

    // Clears away what killed runs left in the folder (see
    // RemoveStaleTemporaries), checks what stands at the destination, then
    // creates the private temporary file there. Nothing is written before.
    Outcome Create();
    int fd() const { return m_fd.get(); }
    bool unnamed() const { return m_unnamed; }
    // The named temporary's path; empty while the file is unnamed.
    std::string temporaryPath() const;

    // The permission bits that Commit gives the file instead of a new
    // file's (a replaced file that keeps its own mode).
    void SetMode(unsigned mode) { m_mode = mode; }
    // Called before Create: a replacing commit gives the file the permission
    // bits (unless SetMode chose them) and, where this user may, the group of
    // the regular file that the name holds when Create looks.
    void KeepReplacedModeAndGroup() { m_keepReplaced = true; }
    // Flushes to disk; errno on failure.
    bool Sync();
    // Gives the file its permissions (a new file's unless SetMode said
    // otherwise, where the file system has them) and the destination's name.
    Outcome Commit();

private:
    Outcome CheckDestination() const;
    void NoteReplacedModeAndGroup();
    bool CreateUnnamed(bool& unsupported);
    bool CreateNamed();
    Outcome CommitUnnamed();
    Outcome CommitUnnamedOverName();
    Outcome CommitNamed();
    Outcome CommitWithoutReplacing(const std::string& temporary);
    Outcome CommitOverPlaceholder(const std::string& temporary);
    Outcome CommitOverExpected(const std::string& temporary);
    bool HoldsExpected(int dir, const std::string& name) const;
    void Forget(const std::string& temporary);

    std::string m_destination;
    std::string m_directory;
    std::string m_name;
    Replace m_replace;
    FileId m_expected;
    Temporary m_preferred;
    UniqueFd m_dir; // the destination's folder, for the *at calls
    UniqueFd m_fd;
    std::string m_temporaryName; // in m_dir; empty while unnamed
    bool m_unnamed = false;
    bool m_committed = false;
    std::optional<unsigned> m_mode;
    std::optional<unsigned> m_group;
    bool m_keepReplaced = false;
};

// A new file's permission bits under the process's umask.
unsigned NewFileMode();

} // namespace parcelock

// Test points inside a commit (base/test_point.h), reached with the destination.
namespace parcelock::test_point {
// After the placeholder was made, before the temporary is renamed over it.
inline void (*afterPlaceholder)(const std::string& destination) = nullptr;
// After the expected file was found at the name, before it is replaced.
inline void (*beforeReplacingExpected)(const std::string& destination) = nullptr;
// After the names were exchanged, before the file that came out is checked.
inline void (*afterExchange)(const std::string& destination) = nullptr;
} // namespace parcelock::test_point
