/*
 * Opens a path read-only and turns a folder, which open() accepts, into a failure.
 */
#include "engine/open_for_reading.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace parcelock {

UniqueFd OpenForReading(const std::string& path)
{
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd && fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fd.reset();
        // Set after the reset, since closing may overwrite errno.
        errno = EISDIR;
    }
    return fd;
}

} // namespace parcelock
