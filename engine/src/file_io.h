#pragma once
// The engine's plain file operations; writing and error texts are base's.

#include <atomic>
#include <string>

#include "base/file_io.h"
#include "base/unique_fd.h"

namespace parcelock {

// Opens a file for reading without ever waiting in the open itself: a FIFO
// without a writer or a device opens at once, so the caller can look at what it
// got (fstat) before it reads. Reads then block as usual. A folder counts as a
// file that cannot be opened (errno EISDIR), as it does where the engine's
// messages come from. errno EINTR when cancel was set while the open waited.
UniqueFd OpenForReading(const std::string& path, const std::atomic<bool>* cancel = nullptr);

// Whether a symbolic link at the name is followed; refused, the open fails
// with errno ELOOP.
enum class OpenLink { Follow, Refuse };

// The same for a path relative to the folder open as folderFd.
UniqueFd OpenForReadingAt(int folderFd, const std::string& path,
                          const std::atomic<bool>* cancel = nullptr,
                          OpenLink link = OpenLink::Follow);

} // namespace parcelock
