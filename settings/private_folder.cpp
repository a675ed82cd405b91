#include "settings/private_folder.h"

#include "base/file_io.h"
#include "base/file_trust.h"

#include <cerrno>
#include <cstddef>

#include <sys/stat.h>

namespace parcelock {
namespace {

bool IsFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Makes one folder whose parent exists; one made by someone else meanwhile
// counts as made.
bool MakeOne(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away (or a umask of 0 none): exactly 0700.
        return ::chmod(path.c_str(), 0700) == 0;
    }
    return errno == EEXIST && IsFolder(path);
}

// Makes folder and every missing folder above it.
bool MakeAll(const std::string& folder)
{
    if (folder.empty() || IsFolder(folder)) {
        return !folder.empty();
    }
    // Each prefix that ends before a '/' (and the whole path), from the top down.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && prefix.back() != '/' && !IsFolder(prefix) && !MakeOne(prefix)) {
            return false;
        }
        if (slash == std::string::npos) {
            return IsFolder(folder);
        }
    }
}

} // namespace

bool MakePrivateFolders(const std::string& folder, std::string* problem)
{
    if (!MakeAll(folder)) {
        if (problem != nullptr) {
            *problem = folder + ": " + SystemText(errno);
        }
        return false;
    }
    // A folder that another user may change is no place for the user's files.
    const std::string breach = FolderTrustProblem(folder, Keeper::User);
    if (breach.empty()) {
        return true;
    }
    if (problem != nullptr) {
        *problem = folder + ": another user could change it: it is " + breach;
    }
    errno = EPERM;
    return false;
}

} // namespace parcelock
