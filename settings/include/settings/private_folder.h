#pragma once
// Folders only their owner may enter, for per-user settings and logs.

#include <string>

namespace parcelock {

// Makes folder, and every missing folder above it, with mode 0700 whatever
// the umask; folders that already exist are left as they are. True when
// folder is a folder afterwards.
bool MakePrivateFolders(const std::string& folder);

} // namespace parcelock
