// The first stop signal ends the window within a second in every state: with
// a certificate that is a pipe whose writer never writes, and while a run
// waits for a settings lock that another program holds. Each window runs in a
// process of its own, so that a window that does not end fails the test
// instead of hanging it.

#include "base/unique_fd.h"
#include "tests/base/process_watch.h"
#include "tests/cli/cli_process.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>

namespace parcelock::test {
namespace {

// The rule: the window is gone this long after the first stop signal.
constexpr std::chrono::seconds kStopBound{1};

// True when the process's main thread sits in a call that waits: the event
// loop's poll, or a read that never returns.
bool MainThreadWaits(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return in >> number && (number == SYS_poll || number == SYS_ppoll || number == SYS_read);
}

// Signals the child once it waits and gives whether it ended within the bound
// and how.
void ExpectStopWithinTheBound(ChildProcess& child)
{
    ASSERT_TRUE(WaitUntil([&] { return MainThreadWaits(child.pid()) || !child.Running(); }));
    ASSERT_TRUE(child.Running()) << "the window ended before the signal";
    child.Signal(SIGTERM);
    if (!WaitUntil([&] { return !child.Running(); }, kStopBound)) {
        ADD_FAILURE() << "still running " << kStopBound.count() << " s after SIGTERM";
        child.Signal(SIGKILL);
    }
    const ProcessResult result = child.Wait();
    EXPECT_EQ(result.status, 0) << "not ended by the window's own stop: " << result.err;
}

// The program copied into a folder of its own, beside it a log mirror that
// its window removes when it is made (after the stop signals are taken).
std::string InstallWindowProgram(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path copy = folder / "parcelock";
    fs::copy_file(PARCELOCK_WINDOW_PROGRAM, copy, fs::copy_options::overwrite_existing);
    WriteFile((folder / "~log.tmp").string(), "");
    return copy.string();
}

TEST(WindowStop, FifoCertificateNeverHoldsTheWindow)
{
    const struct {
        const char* name;
        bool named; // CertificateFile names the pipe; else it is the start folder's only .cer
    } cases[] = {{"OnlyCerOfTheStartFolder", false}, {"NamedInTheSettings", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string program = InstallWindowProgram(dir.path() / "bin");
        const std::string start = dir / "start";
        const std::string certs = dir / "certs";
        fs::create_directories(start);
        fs::create_directories(certs);
        const std::string pipe = (c.named ? certs : start) + "/recipient.cer";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // A writer that keeps the pipe open and never writes.
        const UniqueFd writer(::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        ASSERT_TRUE(writer);
        if (c.named)
            WriteFile(dir / "bin/Parcelock.INI", "[System]\nCertificateFile=" + pipe + "\n");

        ChildProcess child(program, {}, start);
        ASSERT_TRUE(
            WaitUntil([&] { return !fs::exists(dir / "bin/~log.tmp") || !child.Running(); }));
        ExpectStopWithinTheBound(child);
    }
}

TEST(WindowStop, HeldSettingsLockNeverHoldsARun)
{
    TempDir dir;
    const TestCertificate recipient = MakeCertificate(dir.path(), "recipient");
    const std::string settings = dir / "Parcelock.INI";
    const std::string settingsText =
        "[System]\nCertificateFile=" + recipient.der + "\nDontShowAddExtension=1\n";
    WriteFile(settings, settingsText);
    WriteFile(dir / "plain.dat", "plain data");
    const std::string lockPath = dir / ".Parcelock.INI.lock";
    const UniqueFd holder(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(holder && ::flock(holder.get(), LOCK_EX | LOCK_NB) == 0);

    ChildProcess child(PARCELOCK_WINDOW_PROCESS,
                       {settings, dir.path().string(), dir / "plain.dat", dir / "out.encrypt"},
                       dir.path().string());
    // The run has begun to wait for the lock once the lock file is open.
    ASSERT_TRUE(WaitUntil([&] { return HasOpen(child.pid(), lockPath) || !child.Running(); }));
    ExpectStopWithinTheBound(child);
    EXPECT_FALSE(fs::exists(dir / "out.encrypt"));
    EXPECT_EQ(ReadFile(settings), settingsText);
}

} // namespace
} // namespace parcelock::test
