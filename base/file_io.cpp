/*
 * Loops over the raw read and write calls until a whole buffer or file has passed. The text
 * overload of WriteAll forwards to the byte loop, which asks RetryAfterInterrupt about each failed
 * call; ReadAll takes no cancel flag and retries every interruption. Failures travel in errno, so
 * callers must read it before another call changes it.
 */
#include "base/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace parcelock {

bool RetryAfterInterrupt(const std::atomic<bool>* cancel)
{
    // The flag counts only after EINTR, so a cancel does not stop writes that keep succeeding.
    return errno == EINTR && (cancel == nullptr || !cancel->load());
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length, const std::atomic<bool>* cancel)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && RetryAfterInterrupt(cancel)) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing would otherwise be retried forever.
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, std::string_view data, const std::atomic<bool>* cancel)
{
    return WriteAll(fd, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), cancel);
}

bool ReadAll(int fd, std::string& content, std::uint64_t limit)
{
    char buffer[16384];
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        total += static_cast<std::uint64_t>(got);
        // Checked before appending: with limit 20000, two full reads make 32768 and fail, leaving
        // the first 16384 bytes in content.
        if (total > limit) {
            errno = EFBIG;
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

std::string SystemText(int code)
{
    char buffer[256] = {};
    // The GNU variant returns the text, which may or may not live in buffer.
    std::string text = strerror_r(code, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace parcelock
