// parcelock-encrypt with one signal sent to itself, once, at a chosen point of
// the run: parcelock-encrypt-probe POINT SIGNAL ARGUMENTS...
// POINT is "mid-run" (a file's first chunk is written and more is to come),
// "after-encrypt" (a file's encryption has returned) or "before-exit" (the exit
// status is settled). The signal goes to the process, as kill(1) would send
// it; SIGSTOP holds the run there until the test sends SIGCONT.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "cli/program_main.h"
#include "cli/test_points.h"
#include "test_points.h"

namespace {

std::atomic<int> g_signal{0};

void SignalOnce()
{
    const int signalNumber = g_signal.exchange(0);
    if (signalNumber != 0) {
        ::kill(::getpid(), signalNumber);
    }
}

} // namespace

int main(int argc, char** argv)
{
    using namespace parcelock::cli;
    const std::string point = argc > 2 ? argv[1] : "";
    if (point == "mid-run") {
        parcelock::test_point::midRun = SignalOnce;
    } else if (point == "after-encrypt") {
        parcelock::test_point::afterEncrypt = SignalOnce;
    } else if (point == "before-exit") {
        parcelock::test_point::beforeExit = SignalOnce;
    } else {
        std::fputs(
            "usage: parcelock-encrypt-probe mid-run|after-encrypt|before-exit SIGNAL ARGS...\n",
            stderr);
        return 64;
    }
    g_signal.store(std::atoi(argv[2]));
    return ProgramMain(std::vector<std::string>(argv + 3, argv + argc));
}
