#pragma once

#include <string>

#include "engine/unique_fd.h"

namespace parcelock {

// Opens a file for reading. A folder counts as a file that cannot be opened
// (errno EISDIR), as it does where the engine's messages come from.
UniqueFd OpenForReading(const std::string& path);

} // namespace parcelock
