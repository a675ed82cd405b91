#pragma once
// Folders only their owner may enter, for per-user settings and logs.

#include <string>

namespace parcelock {

// Makes folder, and every missing folder above it, with mode 0700 whatever
// the umask; folders that already exist are left as they are. True when
// folder is a folder afterwards that no other user may change (see
// base/file_trust.h); false with errno, EPERM when another user could change
// it, and then problem, when given, says how.
bool MakePrivateFolders(const std::string& folder, std::string* problem = nullptr);

} // namespace parcelock
