#include "cli/interrupt.h"

namespace parcelock::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Touched from a signal handler: only lock-free atomics will do.
std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_firstSignal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber)
{
    int none = 0;
    g_firstSignal.compare_exchange_strong(none, signalNumber);
    g_stopRequested.store(true);
}

} // namespace

InterruptRequest::InterruptRequest()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the engine's reads and writes free of EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &m_former[i]);
    }
}

InterruptRequest::~InterruptRequest()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &m_former[i], nullptr);
    }
}

const std::atomic<bool>& InterruptRequest::flag() const
{
    return g_stopRequested;
}

int InterruptRequest::signalNumber() const
{
    return g_firstSignal.load();
}

} // namespace parcelock::cli
