#pragma once
// Runs the engine on a worker thread while the calling (user-interface) thread
// keeps handling its events, so the window repaints during a long run.

#include <cstdint>
#include <functional>
#include <string>

namespace parcelock {

struct EncryptionRequest {
    std::string source;
    std::string destination;
    std::string certificate;
    std::string discoveryDirectory;
};

// The engine's result flag; message holds its failure text. progress, when
// set, is called on the calling thread with bytes done and the total.
int EncryptInBackground(const EncryptionRequest& request, std::string& message,
                        const std::function<void(std::uint64_t, std::uint64_t)>& progress);

} // namespace parcelock
