// The stop signals: the first sets the flag and interrupts a blocked call,
// the second of a kind ends the process, and the former handlers come back.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/stop_signals.h"
#include "tests/base/process_watch.h"

namespace parcelock {
namespace {

bool Readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&ready, 1, 0) == 1;
}

// Reads one byte from fd, waiting at most the hang bound; -1 when none came.
int ReadByte(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    const int waitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(test::kHangBound).count());
    unsigned char byte = 0;
    if (::poll(&ready, 1, waitMs) != 1 || ::read(fd, &byte, 1) != 1) {
        return -1;
    }
    return byte;
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopSignalKinds : public testing::TestWithParam<SignalCase> {};

// What the child saw after the first signal, one bit per fault.
enum ChildFault : unsigned char {
    kReadNotInterrupted = 1,
    kFlagNotSet = 2,
    kWrongSignalNumber = 4,
    kNotifyNotReadable = 8,
};

// A child blocks in read() on a pipe that never delivers; the first signal
// must end that call with EINTR (no restart) and be recorded, the second of
// the same kind must end the process whatever it is doing.
TEST_P(StopSignalKinds, FirstInterruptsABlockedCallSecondEndsTheProcess)
{
    const int signalNumber = GetParam().signalNumber;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        const StopSignals stop;
        int never[2];
        if (::pipe(never) != 0) {
            ::_exit(99);
        }
        char byte = 0;
        unsigned char faults = 0;
        if (::read(never[0], &byte, 1) != -1 || errno != EINTR) {
            faults |= kReadNotInterrupted;
        }
        if (!stop.flag().load()) {
            faults |= kFlagNotSet;
        }
        if (stop.signalNumber() != signalNumber) {
            faults |= kWrongSignalNumber;
        }
        if (!Readable(stop.notifyFd())) {
            faults |= kNotifyNotReadable;
        }
        (void)!::write(report[1], &faults, 1);
        for (;;) {
            (void)!::read(never[0], &byte, 1); // only the second signal gets out
        }
    }
    ::close(report[1]);

    auto killAndReap = [child] {
        ::kill(child, SIGKILL);
        int ignored = 0;
        ::waitpid(child, &ignored, 0);
    };
    if (!test::WaitUntil([child] { return test::InSystemCall(child, SYS_read); })) {
        killAndReap();
        FAIL() << "the child never blocked in read()";
    }
    ::kill(child, signalNumber);
    const int faults = ReadByte(report[0]);
    ::close(report[0]);
    if (faults != 0) {
        killAndReap();
        FAIL() << "after the first signal: faults " << faults;
    }

    if (!test::WaitUntil([child] { return test::InSystemCall(child, SYS_read); })) {
        killAndReap();
        FAIL() << "the child did not block again";
    }
    ::kill(child, signalNumber);
    int status = 0;
    const bool ended = test::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        killAndReap();
        FAIL() << "the second signal did not end the process";
    }
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signalNumber);
}

const SignalCase kSignalCases[] = {
    {"Interrupt", SIGINT},
    {"Terminate", SIGTERM},
    {"HangUp", SIGHUP},
};

INSTANTIATE_TEST_SUITE_P(Cases, StopSignalKinds, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(StopSignals, InstallsWithoutRestartAndPutsTheFormerHandlersBack)
{
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    // The flags a program sets; the C library adds its own.
    constexpr int kUserFlags = SA_RESTART | SA_RESETHAND | SA_NODEFER | SA_SIGINFO | SA_ONSTACK;
    struct sigaction former[3]{};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(sigaction(signals[i], nullptr, &former[i]), 0);
    }
    {
        const StopSignals stop;
        for (const int signalNumber : signals) {
            struct sigaction now {};
            ASSERT_EQ(sigaction(signalNumber, nullptr, &now), 0);
            EXPECT_NE(now.sa_handler, SIG_DFL) << signalNumber;
            EXPECT_NE(now.sa_handler, SIG_IGN) << signalNumber;
            EXPECT_EQ(now.sa_flags & SA_RESTART, 0) << signalNumber;
            EXPECT_NE(now.sa_flags & SA_RESETHAND, 0) << signalNumber;
        }
    }
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(signals[i], nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, former[i].sa_handler) << signals[i];
        EXPECT_EQ(now.sa_flags & kUserFlags, former[i].sa_flags & kUserFlags) << signals[i];
    }
}

// Runs in a child, so the signals raised here never reach the test runner.
TEST(StopSignals, FirstSignalWinsAndANewInstanceStartsClean)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        {
            const StopSignals stop;
            if (stop.flag().load() || stop.signalNumber() != 0 || Readable(stop.notifyFd())) {
                code |= 1;
            }
            ::raise(SIGTERM);
            ::raise(SIGHUP);
            if (!stop.flag().load() || stop.signalNumber() != SIGTERM ||
                !Readable(stop.notifyFd())) {
                code |= 2;
            }
        }
        const StopSignals again;
        if (again.flag().load() || again.signalNumber() != 0 || Readable(again.notifyFd())) {
            code |= 4;
        }
        ::raise(SIGINT);
        if (again.signalNumber() != SIGINT) {
            code |= 8;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "faults " << WEXITSTATUS(status);
}

} // namespace
} // namespace parcelock
