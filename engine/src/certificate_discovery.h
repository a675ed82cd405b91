#pragma once
// Finding the one "*.cer" of a folder, with what was found said apart. The
// folder is opened once and everything after goes through that descriptor, so
// the process's working directory is never touched.
//
// Discovery takes whatever the folder holds, so it takes only what no other
// user could have put there: the folder and the file must belong to the user
// (or root) and be writable by no one else (base/file_trust.h), and the file
// must be a regular file, opened without following a link and without ever
// waiting (a named pipe is refused before it is read).

#include <atomic>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

enum class DiscoveryOutcome {
    Found,            // file holds the one match, opened for reading
    None,             // no match (folders named "*.cer" are no match)
    Several,          // more than one match
    Unopenable,       // the one match cannot be opened; error says why
    NotRegular,       // the one match is a link, a named pipe or a device
    OpenToOthers,     // another user could change the match or the folder; why says how
    FolderUnreadable, // the folder cannot be opened or listed; error says why
};

struct Discovery {
    DiscoveryOutcome outcome = DiscoveryOutcome::None;
    UniqueFd file;
    std::string folder; // the folder searched, absolute
    std::string path;   // the one match, absolute; empty unless there was exactly one
    int error = 0;      // errno for Unopenable and FolderUnreadable (EINTR: cancelled)
    // For OpenToOthers: "writable by others (mode 0666)"; whyFolder tells
    // whether it is said of the folder rather than the file.
    std::string why;
    bool whyFolder = false;
};

// Opens directory (the current directory when empty) and the one "*.cer"
// entry there, letter case ignored.
Discovery DiscoverCertificate(const std::string& directory,
                              const std::atomic<bool>* cancel = nullptr);

} // namespace parcelock
