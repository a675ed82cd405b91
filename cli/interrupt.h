#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a request to stop, so that the engine
// can finish cleanly (no temporary file left, target untouched) instead of the
// process dying mid-write.

#include <atomic>
#include <csignal>

namespace parcelock::cli {

class InterruptRequest {
public:
    // Installs the handlers; the destructor puts the former ones back.
    InterruptRequest();
    ~InterruptRequest();
    InterruptRequest(const InterruptRequest&) = delete;
    InterruptRequest& operator=(const InterruptRequest&) = delete;

    // Becomes true at the first of the signals; the engine polls it.
    const std::atomic<bool>& flag() const;
    // The first signal received, 0 when none.
    int signalNumber() const;

private:
    struct sigaction m_former[3] {};
};

} // namespace parcelock::cli
