/*
 * Decides whether a target name may be written, and puts the answer into words and into a status.
 * CheckTarget looks first for the source itself, then for something that is no regular file, and
 * last for a name in use, so force can lift only the last. Nothing is held between this check and
 * the writing, so the answer can grow old; EncryptOne therefore passes the engine's status through
 * TargetCheckOf and handles a late finding much like an early one.
 */
#include "session/target_check.h"

#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace parcelock::session {

namespace {

// The last part of path, trailing slashes left out.
std::string LastPart(const std::string& path)
{
    // For "/a/b//" end is 3 and slash is 2, so the result is "b". A path that is empty or all
    // slashes has no last part and gives an empty string.
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) {
        return {};
    }
    const std::size_t slash = path.rfind('/', end);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end + 1 - start);
}

struct Entry {
    std::string folder; // resolved
    std::string name;
};

// The folder (resolved) and the last part of path, that part left as it is.
bool EntryOf(const std::string& path, Entry& entry)
{
    entry.name = LastPart(path);
    if (entry.name.empty()) {
        return false;
    }
    // The slash is kept in the folder, so "/b" gives "/" and not an empty string, which realpath
    // would refuse. A bare "b" is looked up in ".".
    const std::size_t slash = path.rfind('/', path.find_last_not_of('/'));
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    // With a null buffer realpath allocates its result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return false;
    }
    entry.folder = resolved.get();
    return true;
}

// The source is resolved to its end, links included, but only the folder of path is. A link or
// second name keeps its own name that way: for the source "d/a" and its hard link "d/b" the
// folders agree and the names do not, so they are different entries.
bool SameEntry(const std::string& source, const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(source.c_str(), nullptr),
                                                               &std::free);
    Entry sourceEntry;
    Entry pathEntry;
    return resolved && EntryOf(resolved.get(), sourceEntry) && EntryOf(path, pathEntry) &&
           sourceEntry.folder == pathEntry.folder && sourceEntry.name == pathEntry.name;
}

} // namespace

bool IsSourceItself(const std::string& source, const std::string& path)
{
    struct stat sourceStatus {};
    struct stat pathStatus {};
    // The source is followed through links and path is not, so a symbolic link to the source has
    // an inode of its own and is not the source itself. Device and inode are compared together
    // because inode numbers repeat between file systems. If either cannot be read, the answer is
    // false.
    if (::stat(source.c_str(), &sourceStatus) != 0 || ::lstat(path.c_str(), &pathStatus) != 0 ||
        sourceStatus.st_dev != pathStatus.st_dev || sourceStatus.st_ino != pathStatus.st_ino) {
        return false;
    }
    // With one name only, any spelling that reaches the file is that name
    // (a file system that ignores letter case gives no other clue).
    return pathStatus.st_nlink <= 1 || SameEntry(source, path);
}

TargetCheck CheckTarget(const std::string& source, const std::string& target, bool force)
{
    if (IsSourceItself(source, target)) {
        return TargetCheck::SameFile;
    }
    // A link is judged by what it leads to: the commit would replace the link,
    // but a link to a device must not look like a file that may go.
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return S_ISDIR(status.st_mode) ? TargetCheck::Folder : TargetCheck::NotRegular;
    }
    // lstat also sees a link that leads nowhere, which the stat above could not follow: such a
    // name is taken unless force is set.
    if (!force && ::lstat(target.c_str(), &status) == 0) {
        return TargetCheck::Taken;
    }
    return TargetCheck::Free;
}

std::string TargetRefusedText(const std::string& source, const std::string& target,
                              TargetCheck check)
{
    switch (check) {
    case TargetCheck::SameFile:
        return "SOURCE " + source + " and TARGET " + target +
               " are the same file; the plain file would be lost\n";
    case TargetCheck::Folder:
        return target + " is a folder, not a file\n";
    case TargetCheck::NotRegular:
        return target + " is not a regular file; --force replaces only regular files\n";
    case TargetCheck::Appeared:
        return target + " already exists; it was not there when the batch began, so --force "
                        "does not replace it\n";
    case TargetCheck::Changed:
        return target + " changed while the batch ran; --force replaces only the file that was " +
               "there when it began\n";
    case TargetCheck::Taken:
    // Free has no text of its own and would be told as an existing file, so ask only after a
    // refusal.
    case TargetCheck::Free:
        break;
    }
    return target + " already exists; use --force to replace it\n";
}

// The command line gets the texts that name --force. The other wording leaves options out and
// tells Taken and Appeared alike.
std::string TargetRefusedText(Program program, const std::string& source, const std::string& target,
                              TargetCheck check)
{
    if (program == Program::CommandLine) {
        return TargetRefusedText(source, target, check);
    }
    switch (check) {
    case TargetCheck::SameFile:
        return "The source file and the destination file are the same file " + target + ".\n";
    case TargetCheck::Folder:
        return target + " is a folder, not a file\n";
    case TargetCheck::NotRegular:
        return target + " is not a regular file\n";
    case TargetCheck::Changed:
        return "The destination file is no longer the one agreed to be replaced; it was left as "
               "it is.\n";
    case TargetCheck::Taken:
    case TargetCheck::Appeared:
    case TargetCheck::Free:
        break;
    }
    return "The destination file exists and was not replaced.\n";
}

Status StatusOf(TargetCheck check)
{
    switch (check) {
    case TargetCheck::Free:
        return Status::Ok;
    case TargetCheck::Taken:
    case TargetCheck::Appeared:
        return Status::TargetExists;
    case TargetCheck::Folder:
    case TargetCheck::NotRegular:
        return Status::TargetNotRegular;
    case TargetCheck::SameFile:
        return Status::SameFile;
    case TargetCheck::Changed:
        return Status::TargetChanged;
    }
    return Status::Internal;
}

// Not a full inverse of StatusOf: Appeared comes back as Taken, which EncryptOne turns into
// Appeared again when replacing was allowed. A status not listed here gives Free, and EncryptOne
// then leaves the engine's result as it is.
TargetCheck TargetCheckOf(Status status)
{
    switch (status) {
    case Status::TargetExists:
        return TargetCheck::Taken;
    case Status::SameFile:
        return TargetCheck::SameFile;
    case Status::TargetChanged:
        return TargetCheck::Changed;
    default:
        return TargetCheck::Free;
    }
}

} // namespace parcelock::session
