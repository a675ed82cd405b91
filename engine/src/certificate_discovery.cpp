#include "certificate_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "file_io.h"

namespace parcelock {

namespace {

// "*.cer" as the directory search reads it: any name ending in ".cer", any case.
bool MatchesCertificatePattern(const char* name)
{
    const std::size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".cer") == 0;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string CurrentDirectory()
{
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

// The folder's absolute path for messages: what the open descriptor leads to,
// else the name resolved, else the name made absolute as written.
std::string AbsoluteFolder(const std::string& name, int fd)
{
    char buffer[PATH_MAX];
    if (fd >= 0) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(self.c_str(), buffer, sizeof buffer - 1);
        if (length > 0 && buffer[0] == '/') {
            return std::string(buffer, static_cast<std::size_t>(length));
        }
    }
    if (realpath(name.c_str(), buffer) != nullptr) {
        return buffer;
    }
    std::string path = name;
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    if (path.front() == '/') {
        return path;
    }
    const std::string current = CurrentDirectory();
    return current.empty() ? path : current + (current == "/" ? "" : "/") + path;
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

Discovery FolderFailure(Discovery found, int error)
{
    found.outcome = DiscoveryOutcome::FolderUnreadable;
    found.error = error;
    return found;
}

} // namespace

Discovery DiscoverCertificate(const std::string& directory, const std::atomic<bool>* cancel)
{
    Discovery found;
    const std::string name = directory.empty() ? "." : directory;
    UniqueFd folder(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int openError = errno;
    found.folder = AbsoluteFolder(name, folder.get());
    if (!folder) {
        return FolderFailure(std::move(found), openError);
    }
    const DirPtr dir(fdopendir(folder.get()));
    if (!dir) {
        return FolderFailure(std::move(found), errno);
    }
    (void)folder.release(); // the listing owns it now

    std::string match;
    int matches = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return FolderFailure(std::move(found), errno);
            }
            break;
        }
        if (!MatchesCertificatePattern(entry->d_name)) {
            continue;
        }
        if (++matches == 2) {
            found.outcome = DiscoveryOutcome::Several;
            return found;
        }
        match = entry->d_name;
    }
    if (matches == 0) {
        found.outcome = DiscoveryOutcome::None;
        return found;
    }

    found.path = Join(found.folder, match);
    found.file = OpenForReadingAt(dirfd(dir.get()), match, cancel);
    if (!found.file) {
        found.outcome = DiscoveryOutcome::Unopenable;
        found.error = errno;
        return found;
    }
    found.outcome = DiscoveryOutcome::Found;
    return found;
}

} // namespace parcelock
