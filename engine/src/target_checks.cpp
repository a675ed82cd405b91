#include "target_checks.h"

#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/file_io.h"
#include "base/path_parts.h"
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

} // namespace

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

Result TargetFailure(AtomicFile::Outcome outcome, const std::string& targetPath, int error)
{
    switch (outcome) {
    case AtomicFile::Outcome::Done:
        return {};
    case AtomicFile::Outcome::Exists:
        return Failure(Status::TargetExists, Text::TargetExists);
    case AtomicFile::Outcome::Changed:
        return Failure(Status::TargetChanged, Text::TargetChanged);
    case AtomicFile::Outcome::Directory:
        return Failure(Status::TargetNotRegular, Text::TargetOpenFailed,
                       {targetPath, SystemText(EISDIR)}, EISDIR);
    case AtomicFile::Outcome::NotRegular:
        return Failure(Status::TargetNotRegular, Text::TargetOpenFailed,
                       {targetPath, FormatText(Text::NotARegularFile)});
    case AtomicFile::Outcome::Failed:
        break;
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
    switch (outcome) {
    case AtomicFile::Outcome::Done:
        return {};
    case AtomicFile::Outcome::Exists:
        return Failure(Status::TargetExists, Text::TargetExists);
    case AtomicFile::Outcome::Changed:
        return Failure(Status::TargetChanged, Text::TargetChanged);
    case AtomicFile::Outcome::Directory:
        error = EISDIR;
        break;
    case AtomicFile::Outcome::NotRegular:
    case AtomicFile::Outcome::Failed:
        break;
    }
    return WriteFailure(error);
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
