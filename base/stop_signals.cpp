#include "base/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace parcelock {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Touched from a signal handler: only lock-free atomics and write(2) will do.
std::atomic<bool> g_stopRequested{false};
std::atomic<int> g_firstSignal{0};
int g_pipe[2] = {-1, -1};
struct sigaction g_former[std::size(kSignals)]{};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    int none = 0;
    g_firstSignal.compare_exchange_strong(none, signalNumber);
    g_stopRequested.store(true);
    if (g_pipe[1] >= 0) {
        const char byte = 0;
        (void)!::write(g_pipe[1], &byte, 1); // a full pipe already says enough
    }
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals()
{
    g_stopRequested.store(false);
    g_firstSignal.store(0);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call blocked on a pipe or a slow device returns EINTR,
    // so the engine sees the request. SA_RESETHAND: the second signal of a
    // kind takes the default action and ends the process, whatever it does.
    action.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &action, &g_former[i]);
    }
}

StopSignals::~StopSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], &g_former[i], nullptr);
    }
    for (int& end : g_pipe) {
        if (end >= 0) {
            ::close(end);
            end = -1;
        }
    }
}

const std::atomic<bool>& StopSignals::flag() const
{
    return g_stopRequested;
}

int StopSignals::signalNumber() const
{
    return g_firstSignal.load();
}

int StopSignals::notifyFd() const
{
    return g_pipe[0];
}

void BlockStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signalNumber : kSignals) {
        sigaddset(&stops, signalNumber);
    }
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

} // namespace parcelock
