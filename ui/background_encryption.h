#pragma once
// Runs the engine on a worker thread while the calling (user-interface) thread
// keeps handling its events, so the window repaints during a long run.

#include "engine/engine.h"
#include "history/run_record_of_engine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace parcelock {

struct EncryptionRequest {
    std::string source;
    std::string destination;
    std::string certificate;
    std::string discoveryDirectory;
    // Set from the calling thread to stop the run at the engine's next chunk.
    const std::atomic<bool>* cancel = nullptr;
    // Never when no target stood there at the start: whatever takes the name
    // meanwhile is kept. Expected when the user agreed to replace the file
    // with this device and inode, and only that one.
    ReplacePolicy replace = ReplacePolicy::Never;
    std::uint64_t expectedDevice = 0;
    std::uint64_t expectedInode = 0;
    // The certificate already read and checked, which the run then encrypts
    // for; nullptr: certificate and discoveryDirectory are read by the run.
    const Recipient* recipient = nullptr;
};

// What a run of the window asks of the engine, and whether the recent lists
// reached the settings before it.
struct RunPlan {
    EncryptionRequest request;
    bool recentPathsSaved = true;
};

// progress, when set, is called on the calling thread with bytes done and the
// total. The engine's result (Ok, Cancelled with the destination as it was, or
// the kind of failure with its English text) and the recipient, for the history.
RecordedEncryption
EncryptInBackground(const EncryptionRequest& request,
                    const std::function<void(std::uint64_t, std::uint64_t)>& progress);

} // namespace parcelock
