/*
 * Holds the file at a path through an O_PATH descriptor, which needs no read permission on it, and
 * records its identity.
 */
#include "base/agreed_target.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace parcelock {

namespace {

// The file's identity by name alone, for a file that could not be held.
FileId IdByName(const std::string& path, AgreedTarget::Link link)
{
    struct stat info {};
    const bool follow = link == AgreedTarget::Link::Followed && stat(path.c_str(), &info) == 0;
    if (!follow && lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

AgreedTarget::AgreedTarget(const std::string& path, Link link)
{
    constexpr int kFlags = O_PATH | O_CLOEXEC;
    if (link == Link::Followed) {
        m_fd.reset(open(path.c_str(), kFlags));
    }
    // Also reached when a followed link dangles: O_PATH with O_NOFOLLOW then opens the link
    // itself.
    if (!m_fd) {
        m_fd.reset(open(path.c_str(), kFlags | O_NOFOLLOW));
    }
    // Taken from the descriptor, so the identity is the held file's even if the name changes
    // meanwhile.
    const std::optional<FileId> opened = m_fd ? IdOfOpenFile(m_fd.get()) : std::nullopt;
    m_id = opened ? *opened : IdByName(path, link);
}

} // namespace parcelock
