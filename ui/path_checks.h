#pragma once
// File-system questions the run asks before it starts.

#include <optional>
#include <string>

namespace parcelock {

// The first file or folder that matches path, where '*' and '?' in the last
// component are wildcards: the folder made absolute, then the name as the
// file system spells it. Nothing when nothing matches.
std::optional<std::string> FindFirstMatch(const std::string& path);

// The absolute path of what stands under exactly this name (a file, a folder, a
// link, even a dangling one), '*' and '?' taken literally. Nothing when the
// name is free.
std::optional<std::string> FindLiteralPath(const std::string& path);

// Whether two paths lead to one existing file (the same device and inode),
// through a link, a hard link or another spelling.
bool NameSameFile(const std::string& a, const std::string& b);

} // namespace parcelock
