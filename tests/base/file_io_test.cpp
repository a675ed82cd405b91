// Writing a whole buffer through short and interrupted writes, and the
// system's texts for error numbers.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "base/file_io.h"
#include "base/unique_fd.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

void IgnoreSignal(int) {}

// SIGUSR1 interrupts a blocked write (no SA_RESTART) while it lives.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        struct sigaction action {};
        action.sa_handler = IgnoreSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &m_old);
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &m_old, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
    struct sigaction m_old {};
};

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Pipe MakePipe()
{
    int ends[2] = {-1, -1};
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// Writes data into a pipe much larger than it holds, while signals keep
// interrupting the writer (a write cut short returns what it wrote, one
// that wrote nothing fails with EINTR), then drains it.
struct InterruptedRun {
    bool written = false;
    int error = 0;
    std::string arrived;
};

InterruptedRun WriteWhileInterrupted(const std::string& data, const std::atomic<bool>* cancel)
{
    const InterruptingSignal signal;
    Pipe pipe = MakePipe();
    InterruptedRun run;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        run.written = WriteAll(pipe.write.get(), data, cancel);
        run.error = errno;
        pipe.write.reset();
        finished = true;
    });
    const pthread_t target = writer.native_handle();
    // Interrupt the blocked writer many times before anything is read. A writer told to
    // cancel ends at the first interrupt that finds it blocked on the full pipe, which only
    // a steady stream of them is sure to do, so it gets one until it ends.
    for (int i = 0; !finished && (cancel != nullptr || i < 200); ++i) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    char buffer[65536];
    for (;;) {
        if (!finished) {
            pthread_kill(target, SIGUSR1);
        }
        const ssize_t got = ::read(pipe.read.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        run.arrived.append(buffer, static_cast<std::size_t>(got));
        if (finished && run.arrived.size() >= data.size()) {
            break;
        }
    }
    writer.join();
    return run;
}

TEST(WriteAllTest, EveryByteArrivesThroughInterruptedWrites)
{
    const HangGuard guard("writing through interrupted writes");
    const std::string data = PatternBytes(std::size_t{4} << 20);
    const InterruptedRun run = WriteWhileInterrupted(data, nullptr);
    EXPECT_TRUE(run.written) << SystemText(run.error);
    EXPECT_EQ(run.arrived.size(), data.size());
    EXPECT_TRUE(run.arrived == data) << "bytes lost, doubled or out of order";
}

TEST(WriteAllTest, ACancelEndsAWriteThatAnInterruptCut)
{
    const HangGuard guard("cancelling a blocked write");
    const std::atomic<bool> cancel{true};
    const std::string data = PatternBytes(std::size_t{4} << 20);
    const InterruptedRun run = WriteWhileInterrupted(data, &cancel);
    EXPECT_FALSE(run.written);
    EXPECT_EQ(run.error, EINTR);
    EXPECT_LT(run.arrived.size(), data.size());
}

TEST(WriteAllTest, FailuresCarryTheirErrno)
{
    struct Case {
        const char* name;
        const char* path;
        int flags;
        int error;
    };
    const Case cases[] = {
        {"FullDevice", "/dev/full", O_WRONLY, ENOSPC},
        {"OpenForReadingOnly", "/dev/zero", O_RDONLY, EBADF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UniqueFd fd(::open(c.path, c.flags | O_CLOEXEC));
        ASSERT_TRUE(fd);
        errno = 0;
        EXPECT_FALSE(WriteAll(fd.get(), std::string(100, 'x')));
        EXPECT_EQ(errno, c.error);
    }
}

TEST(WriteAllTest, NothingToWriteSucceedsWithoutAWrite)
{
    // A closed descriptor would fail any write that were made.
    EXPECT_TRUE(WriteAll(-1, std::string()));
    EXPECT_TRUE(WriteAll(-1, nullptr, 0));
}

TEST(ReadAllTest, ReadsToTheEndWithinTheLimit)
{
    struct Case {
        const char* name;
        std::size_t size;
        std::uint64_t limit;
        bool read;
    };
    const Case cases[] = {
        {"Empty", 0, 10, true},
        {"SeveralBuffers", 50000, 50000, true},
        {"OneBytePastTheLimit", 50001, 50000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe pipe = MakePipe();
        const std::string data = PatternBytes(c.size);
        ASSERT_TRUE(WriteAll(pipe.write.get(), data));
        pipe.write.reset();
        std::string content = "kept:";
        errno = 0;
        EXPECT_EQ(ReadAll(pipe.read.get(), content, c.limit), c.read);
        if (c.read) {
            EXPECT_TRUE(content == "kept:" + data);
        } else {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_LE(content.size(), 5 + c.limit);
        }
    }
    std::string content;
    EXPECT_FALSE(ReadAll(-1, content, 10));
    EXPECT_EQ(errno, EBADF);
}

TEST(SystemTextTest, TextsHaveNoLineBreak)
{
    for (int code : {ENOENT, EACCES, EISDIR, 0, 9999}) {
        const std::string text = SystemText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    EXPECT_EQ(SystemText(ENOENT), "No such file or directory");
    EXPECT_EQ(SystemText(EACCES), "Permission denied");
    EXPECT_EQ(SystemText(EISDIR), "Is a directory");
}

} // namespace
} // namespace parcelock::test
