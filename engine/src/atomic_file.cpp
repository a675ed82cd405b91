#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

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

AtomicFile::~AtomicFile()
{
    if (m_fd) {
        m_fd.reset();
    }
    if (!m_committed && !m_temporary.empty()) {
        unlink(m_temporary.c_str());
    }
}

bool AtomicFile::Create()
{
    // A hidden name tied to the destination; long names are cut so the
    // temporary still fits the file system's name limit.
    std::string name = NameOf(m_destination).substr(0, 200);
    std::string pattern = DirectoryOf(m_destination) + "/." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    m_fd.reset(fd);
    m_temporary.assign(buffer.data());
    return true;
}

bool AtomicFile::Sync()
{
    return fsync(m_fd.get()) == 0;
}

bool AtomicFile::Commit()
{
    if (fchmod(m_fd.get(), static_cast<mode_t>(NewFileMode())) != 0) {
        return false;
    }
    if (rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        return false;
    }
    m_committed = true;
    m_fd.reset();
    // Make the rename itself durable; a failure here loses nothing already written.
    UniqueFd dir(open(DirectoryOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) {
        fsync(dir.get());
    }
    return true;
}

} // namespace parcelock
