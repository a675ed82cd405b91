#include "base/replace_file.h"

#include <unistd.h>

#include <cerrno>

#include "base/file_io.h"

namespace parcelock {

namespace {

// errno for the outcomes that are no system call's failure.
AtomicFile::Outcome WithErrno(AtomicFile::Outcome outcome)
{
    using Outcome = AtomicFile::Outcome;
    switch (outcome) {
    case Outcome::Directory:
        errno = EISDIR;
        break;
    case Outcome::NotRegular:
        errno = EINVAL;
        break;
    case Outcome::Exists:
        errno = EEXIST;
        break;
    case Outcome::Changed:
        errno = ESTALE;
        break;
    case Outcome::Done:
    case Outcome::Failed:
        break;
    }
    return outcome;
}

// Hands the file to the owner where the writer may; a writer that may not
// keeps the file its own, which does no harm.
void GiveTo(int fd, const ReplaceOptions::Owner& owner)
{
    if (owner.uid != ::geteuid() || owner.gid != ::getegid()) {
        (void)!::fchown(fd, owner.uid, owner.gid);
    }
}

} // namespace

AtomicFile::Outcome ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                          const ReplaceOptions& options)
{
    AtomicFile file(path,
                    options.expected ? AtomicFile::Replace::Expected : AtomicFile::Replace::Always,
                    options.expected.value_or(FileId{}));
    if (options.mode) {
        file.SetMode(*options.mode);
    }
    AtomicFile::Outcome outcome = file.Create();
    if (outcome != AtomicFile::Outcome::Done) {
        return WithErrno(outcome);
    }
    if (options.owner) {
        GiveTo(file.fd(), *options.owner);
    }
    if (!WriteAll(file.fd(), bytes) || !file.Sync()) {
        return AtomicFile::Outcome::Failed; // the file goes with its AtomicFile
    }
    return WithErrno(file.Commit());
}

} // namespace parcelock
