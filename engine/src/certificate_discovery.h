#pragma once
// Finding the one "*.cer" of a folder, with what was found said apart. The
// folder is opened once and everything after goes through that descriptor, so
// the process's working directory is never touched.

#include <atomic>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

enum class DiscoveryOutcome {
    Found,            // file holds the one match, opened for reading
    None,             // no match
    Several,          // more than one match
    Unopenable,       // the one match cannot be opened; error says why
    FolderUnreadable, // the folder cannot be opened or listed; error says why
};

struct Discovery {
    DiscoveryOutcome outcome = DiscoveryOutcome::None;
    UniqueFd file;
    std::string folder; // the folder searched, absolute
    std::string path;   // the one match, absolute; empty unless there was exactly one
    int error = 0;      // errno for Unopenable and FolderUnreadable (EINTR: cancelled)
};

// Opens directory (the current directory when empty) and the one "*.cer"
// entry there, letter case ignored.
Discovery DiscoverCertificate(const std::string& directory,
                              const std::atomic<bool>* cancel = nullptr);

} // namespace parcelock
