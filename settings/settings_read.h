#pragma once
// The settings library's own way to read a file of defaults whole, under the
// same rules as every read of the programs' defaults (profile.h).

#include <optional>
#include <string>

namespace parcelock {

// The text of a file of defaults; nothing when it is missing or may not be read.
std::optional<std::string> ReadDefaultsFileText(const std::string& path);

} // namespace parcelock
