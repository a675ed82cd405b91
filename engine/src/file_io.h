#pragma once
// The engine's plain file operations.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

// Opens a file for reading without ever waiting in the open itself: a FIFO
// without a writer or a device opens at once, so the caller can look at what it
// got (fstat) before it reads. Reads then block as usual. A folder counts as a
// file that cannot be opened (errno EISDIR), as it does where the engine's
// messages come from. errno EINTR when cancel was set while the open waited.
UniqueFd OpenForReading(const std::string& path, const std::atomic<bool>* cancel = nullptr);
// The same for a path relative to the folder open as folderFd.
UniqueFd OpenForReadingAt(int folderFd, const std::string& path,
                          const std::atomic<bool>* cancel = nullptr);

// After a call failed: true when a signal interrupted it and no cancel was
// asked for, so it should simply be made again. errno is left as it was.
bool RetryAfterInterrupt(const std::atomic<bool>* cancel);

// Writes all of data, retrying short writes; false with errno on failure
// (EINTR when cancel was set while a write waited).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t length,
              const std::atomic<bool>* cancel = nullptr);

} // namespace parcelock
