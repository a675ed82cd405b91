#pragma once
// The POSIX helpers that every layer needs: writing a whole buffer, reading a
// whole small file, and the system's text for an error number.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parcelock {

// After a call failed: true when a signal interrupted it and no cancel was
// asked for, so it should simply be made again. errno is left as it was.
bool RetryAfterInterrupt(const std::atomic<bool>* cancel);

// Writes all of data, retrying short and interrupted writes; false with errno
// on failure (EINTR when cancel was set while a write waited, EIO when the
// descriptor takes nothing without saying why).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t length,
              const std::atomic<bool>* cancel = nullptr);
bool WriteAll(int fd, std::string_view data, const std::atomic<bool>* cancel = nullptr);

// Appends what fd holds from its offset to its end to content, retrying
// interrupted reads; false with errno on failure, EFBIG once content would
// grow past limit bytes (a file that grew since it was looked at).
bool ReadAll(int fd, std::string& content, std::uint64_t limit);

// The system's text for an error number, without a line break.
std::string SystemText(int code);

} // namespace parcelock
