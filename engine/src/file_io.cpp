/*
 * Opens files for reading without waiting on a FIFO, turns folders away, then restores blocking
 * reads; a failure comes back as an empty UniqueFd with errno set.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace parcelock {

namespace {

// Closes fd and keeps errno as the failure that led here.
UniqueFd Fail(UniqueFd& fd, int error)
{
    // Closing may change errno, so it is set afterwards from the copy in error.
    fd.reset();
    errno = error;
    return {};
}

} // namespace

UniqueFd OpenForReading(const std::string& path, const std::atomic<bool>* cancel)
{
    return OpenForReadingAt(AT_FDCWD, path, cancel);
}

UniqueFd OpenForReadingAt(int folderFd, const std::string& path, const std::atomic<bool>* cancel,
                          OpenLink link)
{
    const int openFlags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == OpenLink::Refuse ? O_NOFOLLOW : 0);
    int raw;
    do {
        raw = openat(folderFd, path.c_str(), openFlags);
    } while (raw < 0 && RetryAfterInterrupt(cancel));
    UniqueFd fd(raw);
    if (!fd) {
        return fd;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        return Fail(fd, errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return Fail(fd, EISDIR);
    }
    // O_NONBLOCK was wanted for the open alone. Left on, reading an empty pipe would fail with
    // EAGAIN instead of waiting.
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return Fail(fd, errno);
    }
    return fd;
}

} // namespace parcelock
