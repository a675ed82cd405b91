#include "target_checks.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "base/file_io.h"
#include "base/path_parts.h"
#include "base/unique_fd.h"
#include "messages.h"

namespace parcelock {

namespace {

bool SameInode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsTargetFolderMissing(int error)
{
    return error == ENOENT || error == ENOTDIR;
}

bool IsAccessDenied(int error)
{
    return error == EACCES || error == EPERM || error == EROFS;
}

bool IsDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// A lookup of a name that does not exist says ENOENT, or ENAMETOOLONG on a
// file system that checks the length there (ext4, tmpfs, exfat).
bool LookupSaysTooLong(int folderFd, const std::string& name)
{
    struct stat info {};
    return fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENAMETOOLONG;
}

bool NameTooLong(int folderFd, const std::string& name)
{
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        return false; // the name is there, so it fits
    }
    if (errno == ENAMETOOLONG) {
        return true;
    }
    struct statvfs folder {};
    const std::size_t limit =
        fstatvfs(folderFd, &folder) == 0 && folder.f_namemax > 0 ? folder.f_namemax : NAME_MAX;
    if (name.size() <= limit) {
        return false;
    }
    // Over the file system's figure in bytes, yet its lookup did not object:
    // either it counts characters and the name fits (exfat), or its lookup
    // never checks (vfat through FUSE). A name just over the figure tells which.
    return !LookupSaysTooLong(folderFd, std::string(limit + 1, 'n'));
}

} // namespace

Result CheckTargetNameLength(const std::string& targetPath)
{
    const PathParts parts = SplitPath(targetPath);
    const UniqueFd folder(open(parts.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is reported when the target is created.
    if (folder && NameTooLong(folder.get(), parts.name)) {
        return WriteFailure(ENAMETOOLONG);
    }
    return {};
}

bool TargetIsSourcesOwnEntry(int sourceFd, const std::string& sourcePath,
                             const std::string& targetPath)
{
    struct stat source {};
    struct stat target {};
    if (fstat(sourceFd, &source) != 0 || lstat(targetPath.c_str(), &target) != 0 ||
        !SameInode(source, target)) {
        return false;
    }
    // The only name of the file: whatever the spelling (or the letter case on
    // a file system that ignores it), the target is the source's entry.
    if (target.st_nlink <= 1) {
        return true;
    }
    char resolved[PATH_MAX];
    struct stat sourceFolder {};
    struct stat targetFolder {};
    if (realpath(sourcePath.c_str(), resolved) == nullptr ||
        stat(SplitPath(resolved).folder.c_str(), &sourceFolder) != 0 ||
        stat(SplitPath(targetPath).folder.c_str(), &targetFolder) != 0) {
        return true; // one of several names, and which one cannot be told: refuse
    }
    return SameInode(sourceFolder, targetFolder) &&
           SplitPath(resolved).name == SplitPath(targetPath).name;
}

namespace {

// What an outcome means alike when the target is made and when it is committed:
// done, or the name is not the agreed one's. Nothing for the outcomes that differ.
std::optional<Result> NameOutcome(AtomicFile::Outcome outcome)
{
    switch (outcome) {
    case AtomicFile::Outcome::Done:
        return Result{};
    case AtomicFile::Outcome::Exists:
        return Failure(Status::TargetExists, Text::TargetExists);
    case AtomicFile::Outcome::Changed:
        return Failure(Status::TargetChanged, Text::TargetChanged);
    case AtomicFile::Outcome::Directory:
    case AtomicFile::Outcome::NotRegular:
    case AtomicFile::Outcome::Failed:
        break;
    }
    return std::nullopt;
}

} // namespace

Result TargetFailure(AtomicFile::Outcome outcome, const std::string& targetPath, int error)
{
    if (std::optional<Result> named = NameOutcome(outcome)) {
        return *named;
    }
    if (outcome == AtomicFile::Outcome::Directory) {
        return Failure(Status::TargetNotRegular, Text::TargetOpenFailed,
                       {targetPath, SystemText(EISDIR)}, EISDIR);
    }
    if (outcome == AtomicFile::Outcome::NotRegular) {
        return Failure(Status::TargetNotRegular, Text::TargetOpenFailed,
                       {targetPath, FormatText(Text::NotARegularFile)});
    }
    Status status = Status::WriteFailed;
    if (IsTargetFolderMissing(error)) {
        status = Status::TargetFolderMissing;
    } else if (IsAccessDenied(error)) {
        status = Status::TargetAccessDenied;
    } else if (IsDiskFull(error)) {
        status = Status::DiskFull;
    }
    return Failure(status, Text::TargetOpenFailed, {targetPath, SystemText(error)}, error);
}

Result CommitFailure(AtomicFile::Outcome outcome, int error)
{
    if (std::optional<Result> named = NameOutcome(outcome)) {
        return *named;
    }
    return WriteFailure(outcome == AtomicFile::Outcome::Directory ? EISDIR : error);
}

Result WriteFailure(int error)
{
    if (error == EINTR) {
        return Failure(Status::Cancelled, Text::Cancelled);
    }
    const Status status = IsDiskFull(error) ? Status::DiskFull : Status::WriteFailed;
    return Failure(status, Text::TargetWriteFailed, {SystemText(error)}, error);
}

} // namespace parcelock
