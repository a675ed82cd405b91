#pragma once
// SIGINT, SIGTERM and SIGHUP as a request to stop, for both programs: the
// engine polls flag(), an event loop watches notifyFd(). A second signal of
// the same kind ends the process at once, so no call can keep it alive.

#include <atomic>

namespace parcelock {

class StopSignals {
public:
    // Installs the handlers; the destructor puts the former ones back.
    // One instance at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes true at the first of the signals.
    const std::atomic<bool>& flag() const;
    // The first signal received, 0 when none.
    int signalNumber() const;
    // Readable once a signal has come (a self-pipe); never blocks the handler.
    int notifyFd() const;
};

// Blocks the stop signals in the calling thread: from then on they stay
// pending and stop nothing. For a program whose outcome is settled, before it
// puts the handlers back and exits.
void BlockStopSignals();

} // namespace parcelock
