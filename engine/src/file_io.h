#pragma once
// The engine's plain file operations.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

// Opens a file for reading. A folder counts as a file that cannot be opened
// (errno EISDIR), as it does where the engine's messages come from.
UniqueFd OpenForReading(const std::string& path);

// After a call failed: true when a signal interrupted it and no cancel was
// asked for, so it should simply be made again. errno is left as it was.
bool RetryAfterInterrupt(const std::atomic<bool>* cancel);

// Writes all of data, retrying short writes; false with errno on failure.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t length);

} // namespace parcelock
