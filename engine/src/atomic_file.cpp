#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

namespace parcelock {

namespace {

std::string DirectoryOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// A hidden name tied to the destination, ".NAME.XXXXXX" with six random
// letters; long names are cut so it still fits the file system's name limit.
std::string HiddenName(const std::string& name)
{
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string hidden = "." + name.substr(0, 200) + ".";
    for (int i = 0; i < 6; ++i) {
        hidden += kLetters[pick(random)];
    }
    return hidden;
}

// The name under which an open file can be linked into a folder.
std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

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

AtomicFile::AtomicFile(std::string destination, bool replaceExisting, Temporary preferred)
    : m_destination(std::move(destination)), m_directory(DirectoryOf(m_destination)),
      m_name(NameOf(m_destination)), m_replace(replaceExisting), m_preferred(preferred)
{}

AtomicFile::~AtomicFile()
{
    m_fd.reset();
    if (!m_committed && !m_temporaryName.empty()) {
        unlinkat(m_dir.get(), m_temporaryName.c_str(), 0);
    }
}

std::string AtomicFile::temporaryPath() const
{
    return m_temporaryName.empty() ? std::string() : m_directory + "/" + m_temporaryName;
}

AtomicFile::Outcome AtomicFile::Create()
{
    // What stands at the name decides before any work: a device or a folder
    // is never replaced, and without replacing any existing name is final.
    struct stat info {};
    if (stat(m_destination.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return Outcome::Directory;
        }
        if (!S_ISREG(info.st_mode)) {
            return Outcome::NotRegular;
        }
        if (!m_replace) {
            return Outcome::Exists;
        }
    } else if (!m_replace && lstat(m_destination.c_str(), &info) == 0) {
        return Outcome::Exists; // a dangling symbolic link still takes the name
    }

    m_dir.reset(open(m_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_dir) {
        return Outcome::Failed;
    }
    if (m_preferred == Temporary::Unnamed) {
        m_fd.reset(openat(m_dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (m_fd && access(ProcPath(m_fd.get()).c_str(), F_OK) == 0) {
            m_unnamed = true;
            return Outcome::Done;
        }
        // No O_TMPFILE here (or no /proc to link it by): use a named temporary.
        const bool unsupported =
            !m_fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
        if (!m_fd && !unsupported) {
            return Outcome::Failed;
        }
        m_fd.reset();
    }
    return CreateNamed() ? Outcome::Done : Outcome::Failed;
}

bool AtomicFile::CreateNamed()
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = HiddenName(m_name);
        m_fd.reset(
            openat(m_dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (m_fd) {
            m_temporaryName = name;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool AtomicFile::Sync()
{
    return fsync(m_fd.get()) == 0;
}

AtomicFile::Outcome AtomicFile::Commit()
{
    if (fchmod(m_fd.get(), static_cast<mode_t>(NewFileMode())) != 0) {
        return Outcome::Failed;
    }
    const Outcome outcome = m_unnamed ? CommitUnnamed() : CommitNamed();
    if (outcome != Outcome::Done) {
        return outcome;
    }
    m_committed = true;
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
    const std::string self = ProcPath(m_fd.get());
    // A free name takes the file directly: nothing to replace, nothing to leave.
    if (linkat(AT_FDCWD, self.c_str(), m_dir.get(), m_name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return Outcome::Done;
    }
    if (errno != EEXIST) {
        return Outcome::Failed;
    }
    if (!m_replace) {
        return Outcome::Exists;
    }
    // No call links over an existing name: link under a hidden name, then
    // rename that over the destination at once.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string hidden = HiddenName(m_name);
        if (linkat(AT_FDCWD, self.c_str(), m_dir.get(), hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            return Outcome::Failed;
        }
        if (renameat(m_dir.get(), hidden.c_str(), m_dir.get(), m_name.c_str()) != 0) {
            const int error = errno;
            unlinkat(m_dir.get(), hidden.c_str(), 0);
            errno = error;
            return Outcome::Failed;
        }
        return Outcome::Done;
    }
    errno = EEXIST;
    return Outcome::Failed;
}

AtomicFile::Outcome AtomicFile::CommitNamed()
{
    const char* temporary = m_temporaryName.c_str();
    if (m_replace) {
        return renameat(m_dir.get(), temporary, m_dir.get(), m_name.c_str()) == 0 ? Outcome::Done
                                                                                  : Outcome::Failed;
    }
    if (renameat2(m_dir.get(), temporary, m_dir.get(), m_name.c_str(), RENAME_NOREPLACE) == 0) {
        return Outcome::Done;
    }
    if (errno == EEXIST) {
        return Outcome::Exists;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Outcome::Failed;
    }
    // A file system without RENAME_NOREPLACE: a link never replaces either.
    if (linkat(m_dir.get(), temporary, m_dir.get(), m_name.c_str(), 0) != 0) {
        return errno == EEXIST ? Outcome::Exists : Outcome::Failed;
    }
    unlinkat(m_dir.get(), temporary, 0);
    m_temporaryName.clear();
    return Outcome::Done;
}

} // namespace parcelock
