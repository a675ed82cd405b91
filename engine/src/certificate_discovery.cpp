/*
 * Searches one folder for a single certificate file and hands it back already open. The folder is
 * opened once; its descriptor then serves the listing, the folder's own check and the opening of
 * the match, so a folder renamed meanwhile cannot redirect the later steps. One Discovery value is
 * moved through the helpers, each of which fills in an outcome and returns it, so whatever was
 * learned before a failure, such as the folder's path, still reaches the caller.
 */
#include "certificate_discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/file_trust.h"
#include "file_io.h"

namespace parcelock {

namespace {

// "*.cer" as the directory search reads it: any name ending in ".cer", any case.
bool MatchesCertificatePattern(const char* name)
{
    // The length test comes first, so a name such as "cer" never makes the pointer start before
    // the string. A bare ".cer" matches.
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
        // readlink writes no terminating null, so the string is built from the returned length.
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
    // With no current directory to be had, the path stays relative as written.
    const std::string current = CurrentDirectory();
    return current.empty() ? path : current + (current == "/" ? "" : "/") + path;
}

std::string Join(const std::string& folder, const std::string& name)
{
    // A folder of "/" gives "/a.cer", not "//a.cer".
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

Discovery FolderFailure(Discovery found, int error)
{
    found.outcome = DiscoveryOutcome::FolderUnreadable;
    found.error = error;
    return found;
}

// A folder is no certificate: "*.cer" matches files only.
bool IsFolder(int folderFd, const dirent& entry)
{
    // Some file systems report no type in the listing, so those entries are asked for by name. A
    // link to a folder is not a folder on either route: it counts as a match and is left for
    // OpenMatch to refuse.
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat status {};
    return fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

Discovery Refused(Discovery found, DiscoveryOutcome outcome, std::string why, bool folder)
{
    found.outcome = outcome;
    found.file.reset();
    found.why = std::move(why);
    found.whyFolder = folder;
    return found;
}

// Opens the one match, which must be a regular file that no other user could
// change, in a folder that no other user could change either.
Discovery OpenMatch(Discovery found, int folderFd, const std::string& match,
                    const std::atomic<bool>* cancel)
{
    struct stat status {};
    if (fstat(folderFd, &status) != 0) {
        return FolderFailure(std::move(found), errno);
    }
    std::string why = TrustProblem(status, Keeper::User);
    if (!why.empty()) {
        return Refused(std::move(found), DiscoveryOutcome::OpenToOthers, std::move(why), true);
    }
    // A link as the last part of the name shows up as ELOOP, reported as NotRegular rather than as
    // a failed open.
    found.file = OpenForReadingAt(folderFd, match, cancel, OpenLink::Refuse);
    if (!found.file) {
        const int error = errno;
        if (error == ELOOP) {
            return Refused(std::move(found), DiscoveryOutcome::NotRegular, {}, false);
        }
        found.outcome = DiscoveryOutcome::Unopenable;
        found.error = error;
        return found;
    }
    // Asks the open descriptor, not the name, so the file checked is the very one the caller will
    // read, even if the name is given to another file meanwhile.
    if (fstat(found.file.get(), &status) != 0) {
        found.outcome = DiscoveryOutcome::Unopenable;
        found.error = errno;
        found.file.reset();
        return found;
    }
    if (!S_ISREG(status.st_mode)) {
        return Refused(std::move(found), DiscoveryOutcome::NotRegular, {}, false);
    }
    why = TrustProblem(status, Keeper::User);
    if (!why.empty()) {
        return Refused(std::move(found), DiscoveryOutcome::OpenToOthers, std::move(why), false);
    }
    found.outcome = DiscoveryOutcome::Found;
    return found;
}

} // namespace

Discovery DiscoverCertificate(const std::string& directory, const std::atomic<bool>* cancel)
{
    Discovery found;
    const std::string name = directory.empty() ? "." : directory;
    UniqueFd folder(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Saved at once, because AbsoluteFolder makes system calls that can overwrite errno. It is
    // used only when the open failed.
    const int openError = errno;
    found.folder = AbsoluteFolder(name, folder.get());
    if (!folder) {
        return FolderFailure(std::move(found), openError);
    }
    // On success the stream closes the descriptor itself, so folder must let go of it below; on
    // failure folder still owns and closes it.
    const DirPtr dir(fdopendir(folder.get()));
    if (!dir) {
        return FolderFailure(std::move(found), errno);
    }
    (void)folder.release(); // the listing owns it now

    std::string match;
    int matches = 0;
    for (;;) {
        // readdir returns null both at the end and on an error; only an errno cleared before each
        // call tells them apart. An error fails the search even after one match, since a second
        // could have gone unseen.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) {
                return FolderFailure(std::move(found), errno);
            }
            break;
        }
        if (!MatchesCertificatePattern(entry->d_name) || IsFolder(dirfd(dir.get()), *entry)) {
            continue;
        }
        // A second match settles the outcome, so the listing stops there and path stays empty.
        if (++matches == 2) {
            found.outcome = DiscoveryOutcome::Several;
            return found;
        }
        // Copied, because the next readdir may overwrite the entry.
        match = entry->d_name;
    }
    if (matches == 0) {
        found.outcome = DiscoveryOutcome::None;
        return found;
    }

    // Set before the opening, so a refused or unopenable match is still named to the caller.
    found.path = Join(found.folder, match);
    return OpenMatch(std::move(found), dirfd(dir.get()), match, cancel);
}

} // namespace parcelock
