#pragma once
// Finding the one "*.cer" of a folder, with what was found said apart.

#include <atomic>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

enum class DiscoveryOutcome {
    Found,      // file holds the one match, opened for reading
    None,       // no match, or the folder cannot be listed
    Several,    // more than one match
    Unopenable, // the one match cannot be opened; reason holds the system's text
};

// Makes directory the current directory and opens the one "*.cer" entry there
// (letter case ignored). name receives the entry's name whenever there was
// exactly one; reason the text for every outcome but Found.
DiscoveryOutcome DiscoverCertificate(const std::string& directory, UniqueFd& file,
                                     std::string& name, std::string& reason,
                                     const std::atomic<bool>* cancel = nullptr);

} // namespace parcelock
