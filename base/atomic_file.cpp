#include "base/atomic_file.h"
#include "base/test_point.h"

#include "base/path_parts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

namespace parcelock {

namespace {

// The umask without changing it: the kernel reports it in /proc/self/status.
bool ReadUmask(mode_t& mask)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            return true;
        }
    }
    return false;
}

constexpr int kNameAttempts = 16;

// The name under which an open file can be linked into a folder.
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// How a file system says that it lacks a call (renameat2's flags, linkat):
// exfat and vfat through FUSE answer EINVAL and EPERM, others ENOSYS or EOPNOTSUPP.
bool Refused(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// File systems without permission bits refuse fchmod; the file is then as
// the file system makes every file.
bool WithoutModes(int error)
{
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP;
}

// A group this user is no member of (EPERM), or a file system without
// owners: the file keeps the group it was made with.
bool WithoutOwners(int error)
{
    return WithoutModes(error) || error == EINVAL;
}

// Keeps errno across the calls that clean up after a failure.
class KeepErrno {
public:
    ~KeepErrno() { errno = m_error; }

private:
    int m_error = errno;
};

} // namespace

unsigned NewFileMode()
{
    mode_t mask = 022;
    if (!ReadUmask(mask)) {
        mask = umask(022);
        umask(mask);
    }
    return 0666u & ~static_cast<unsigned>(mask);
}

AtomicFile::AtomicFile(std::string destination, Replace replace, FileId expected,
                       Temporary preferred)
    : m_destination(std::move(destination)), m_directory(SplitPath(m_destination).folder),
      m_name(SplitPath(m_destination).name), m_replace(replace), m_expected(expected),
      m_preferred(preferred)
{}

AtomicFile::~AtomicFile()
{
    if (!m_committed && !m_temporaryName.empty()) {
        Forget(m_temporaryName);
    }
    m_fd.reset();
}

std::string AtomicFile::temporaryPath() const
{
    return m_temporaryName.empty() ? std::string() : m_directory + "/" + m_temporaryName;
}

// What stands at the name decides before any work: a device or a folder is
// never replaced, without replacing any existing name is final, and an
// expected file must still be there.
AtomicFile::Outcome AtomicFile::CheckDestination() const
{
    struct stat info {};
    if (stat(m_destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return Outcome::Directory;
        }
        if (!S_ISREG(info.st_mode)) {
            return Outcome::NotRegular;
        }
        if (m_replace == Replace::Never) {
            return Outcome::Exists;
        }
        return m_replace == Replace::Expected && !HoldsExpected(AT_FDCWD, m_destination)
                   ? Outcome::Changed
                   : Outcome::Done;
    }
    if (m_replace == Replace::Expected) {
        // Only a dangling link can be the file agreed to here.
        return HoldsExpected(AT_FDCWD, m_destination) ? Outcome::Done : Outcome::Changed;
    }
    if (m_replace == Replace::Never && lstat(m_destination.c_str(), &info) == 0) {
        return Outcome::Exists; // a dangling symbolic link still takes the name
    }
    return Outcome::Done;
}

AtomicFile::Outcome AtomicFile::Create()
{
    m_dir.reset(open(m_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const int dirError = errno;
    // Before any refusal: a run refused here still clears what killed runs left.
    if (m_dir) {
        RemoveStaleTemporaries(m_dir.get());
    }
    if (const Outcome standing = CheckDestination(); standing != Outcome::Done) {
        return standing;
    }
    if (!m_dir) {
        errno = dirError;
        return Outcome::Failed;
    }
    if (m_keepReplaced) {
        NoteReplacedModeAndGroup();
    }
    if (m_preferred == Temporary::Unnamed) {
        bool unsupported = false;
        if (CreateUnnamed(unsupported)) {
            return Outcome::Done;
        }
        if (!unsupported) {
            return Outcome::Failed;
        }
    }
    return CreateNamed() ? Outcome::Done : Outcome::Failed;
}

// What a replacing commit keeps of the regular file that the name holds (or
// leads to) now: its permission bits, and its group where this user may.
void AtomicFile::NoteReplacedModeAndGroup()
{
    struct stat info {};
    if (m_replace == Replace::Never || stat(m_destination.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return;
    }
    if (!m_mode) {
        m_mode = static_cast<unsigned>(info.st_mode) & 0777u;
    }
    m_group = static_cast<unsigned>(info.st_gid);
}

bool AtomicFile::CreateUnnamed(bool& unsupported)
{
    m_fd.reset(openat(m_dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (m_fd && access(ProcPath(m_fd.get()).c_str(), F_OK) == 0) {
        // Held like a named temporary, for the moment a replacing commit
        // gives it a temporary name.
        flock(m_fd.get(), LOCK_EX | LOCK_NB);
        m_unnamed = true;
        return true;
    }
    // No O_TMPFILE here (or no /proc to link it by): use a named temporary.
    unsupported = m_fd || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
    m_fd.reset();
    return false;
}

bool AtomicFile::CreateNamed()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = TemporaryName(m_name);
        UniqueFd fd(
            openat(m_dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd && errno != EEXIST) {
            return false;
        }
        if (fd && HoldTemporary(fd.get(), m_dir.get(), name)) {
            m_fd = std::move(fd);
            m_temporaryName = name;
            return true;
        }
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::Sync()
{
    return fsync(m_fd.get()) == 0;
}

AtomicFile::Outcome AtomicFile::Commit()
{
    // The group first: a change of owner may clear mode bits.
    if (m_group && fchown(m_fd.get(), static_cast<uid_t>(-1), static_cast<gid_t>(*m_group)) != 0 &&
        !WithoutOwners(errno)) {
        return Outcome::Failed;
    }
    const unsigned mode = m_mode ? *m_mode : NewFileMode();
    if (fchmod(m_fd.get(), static_cast<mode_t>(mode)) != 0 && !WithoutModes(errno)) {
        return Outcome::Failed;
    }
    const Outcome outcome = m_unnamed ? CommitUnnamed() : CommitNamed();
    if (outcome != Outcome::Done) {
        return outcome;
    }
    m_committed = true;
    m_temporaryName.clear();
    m_fd.reset();
    // Make the new name itself durable; a failure here loses nothing already written.
    UniqueFd dir(open(m_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        fsync(dir.get());
    }
    return Outcome::Done;
}

AtomicFile::Outcome AtomicFile::CommitUnnamed()
{
    // A free name takes the file directly: nothing to replace, nothing to
    // leave. An expected file must be there, so the name is never free.
    if (m_replace != Replace::Expected) {
        const std::string self = ProcPath(m_fd.get());
        if (linkat(AT_FDCWD, self.c_str(), m_dir.get(), m_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return Outcome::Done;
        }
        if (errno != EEXIST) {
            return Outcome::Failed;
        }
        if (m_replace == Replace::Never) {
            return Outcome::Exists;
        }
    }
    return CommitUnnamedOverName();
}

// No call links over an existing name: link under a temporary name, then
// move that over the destination at once.
AtomicFile::Outcome AtomicFile::CommitUnnamedOverName()
{
    const std::string self = ProcPath(m_fd.get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = TemporaryName(m_name);
        if (linkat(AT_FDCWD, self.c_str(), m_dir.get(), temporary.c_str(), AT_SYMLINK_FOLLOW) !=
            0) {
            if (errno == EEXIST) {
                continue;
            }
            return Outcome::Failed;
        }
        Outcome outcome = Outcome::Done;
        if (m_replace == Replace::Expected) {
            outcome = CommitOverExpected(temporary);
        } else if (renameat(m_dir.get(), temporary.c_str(), m_dir.get(), m_name.c_str()) != 0) {
            outcome = Outcome::Failed;
        }
        if (outcome != Outcome::Done) {
            Forget(temporary);
        }
        return outcome;
    }
    errno = EEXIST;
    return Outcome::Failed;
}

AtomicFile::Outcome AtomicFile::CommitNamed()
{
    const std::string& temporary = m_temporaryName;
    switch (m_replace) {
    case Replace::Always:
        return renameat(m_dir.get(), temporary.c_str(), m_dir.get(), m_name.c_str()) == 0
                   ? Outcome::Done
                   : Outcome::Failed;
    case Replace::Expected:
        return CommitOverExpected(temporary);
    case Replace::Never:
        break;
    }
    return CommitWithoutReplacing(temporary);
}

AtomicFile::Outcome AtomicFile::CommitWithoutReplacing(const std::string& temporary)
{
    const int dir = m_dir.get();
    if (renameat2(dir, temporary.c_str(), dir, m_name.c_str(), RENAME_NOREPLACE) == 0) {
        return Outcome::Done;
    }
    if (errno == EEXIST) {
        return Outcome::Exists;
    }
    if (!Refused(errno)) {
        return Outcome::Failed;
    }
    // No RENAME_NOREPLACE here: a link never replaces either.
    if (linkat(dir, temporary.c_str(), dir, m_name.c_str(), 0) == 0) {
        unlinkat(dir, temporary.c_str(), 0);
        return Outcome::Done;
    }
    if (errno == EEXIST) {
        return Outcome::Exists;
    }
    return Refused(errno) ? CommitOverPlaceholder(temporary) : Outcome::Failed;
}

// Neither call exists here (exfat, vfat): the name is taken exclusively by an
// empty file of this run's, and only that file is replaced.
AtomicFile::Outcome AtomicFile::CommitOverPlaceholder(const std::string& temporary)
{
    const int dir = m_dir.get();
    const UniqueFd placeholder(
        openat(dir, m_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!placeholder) {
        return errno == EEXIST ? Outcome::Exists : Outcome::Failed;
    }
    const std::optional<FileId> ours = IdOfOpenFile(placeholder.get());
    test_point::Reach(test_point::afterPlaceholder, m_destination);
    const std::optional<FileId> standing = IdAtName(dir, m_name);
    if (!ours || standing != ours) {
        // Someone removed or replaced the placeholder: what is there is theirs.
        errno = standing ? EEXIST : ENOENT;
        return standing ? Outcome::Exists : Outcome::Failed;
    }
    if (renameat(dir, temporary.c_str(), dir, m_name.c_str()) == 0) {
        return Outcome::Done;
    }
    const KeepErrno keep;
    if (IdAtName(dir, m_name) == ours) {
        unlinkat(dir, m_name.c_str(), 0);
    }
    return Outcome::Failed;
}

// Replaces only the expected file. The names are exchanged and the file that
// came out is checked; another one is put back at once. Where the kernel
// cannot exchange, the check comes just before a plain rename.
AtomicFile::Outcome AtomicFile::CommitOverExpected(const std::string& temporary)
{
    const int dir = m_dir.get();
    if (!HoldsExpected(dir, m_name)) {
        return Outcome::Changed;
    }
    test_point::Reach(test_point::beforeReplacingExpected, m_destination);
    if (renameat2(dir, temporary.c_str(), dir, m_name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) {
            return Outcome::Changed;
        }
        if (!Refused(errno)) {
            return Outcome::Failed;
        }
        if (!HoldsExpected(dir, m_name)) {
            return Outcome::Changed;
        }
        return renameat(dir, temporary.c_str(), dir, m_name.c_str()) == 0 ? Outcome::Done
                                                                          : Outcome::Failed;
    }
    test_point::Reach(test_point::afterExchange, m_destination);
    // The temporary name now holds what stood at the destination.
    if (HoldsExpected(dir, temporary)) {
        unlinkat(dir, temporary.c_str(), 0);
        return Outcome::Done;
    }
    if (renameat2(dir, temporary.c_str(), dir, m_name.c_str(), RENAME_EXCHANGE) == 0 ||
        renameat(dir, temporary.c_str(), dir, m_name.c_str()) == 0) {
        return Outcome::Changed;
    }
    return Outcome::Failed;
}

// True when the name is the expected file, or a link that leads to it.
bool AtomicFile::HoldsExpected(int dir, const std::string& name) const
{
    return IdAtName(dir, name) == m_expected || IdBehindName(dir, name) == m_expected;
}

// Removes a temporary name of this run's file after a failed commit, unless
// it holds another file by then.
void AtomicFile::Forget(const std::string& temporary)
{
    const KeepErrno keep;
    const std::optional<FileId> ours = IdOfOpenFile(m_fd.get());
    if (ours && IdAtName(m_dir.get(), temporary) == ours) {
        unlinkat(m_dir.get(), temporary.c_str(), 0);
    }
}

} // namespace parcelock
