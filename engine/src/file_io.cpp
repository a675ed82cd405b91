#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace parcelock {

UniqueFd OpenForReading(const std::string& path)
{
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd && fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
        fd.reset();
        errno = EISDIR;
    }
    return fd;
}

bool RetryAfterInterrupt(const std::atomic<bool>* cancel)
{
    return errno == EINTR && (cancel == nullptr || !cancel->load());
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace parcelock
