// A writer waits for another writer's lock only up to a deadline, pausing
// between tries; the caller's pause may end the wait at once.

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// Checks how a Profile write behaves while the lock file beside the settings file is held.
// OtherWriter takes that lock within the same process, and the fixture gives each test a fresh
// settings file holding this text. The pause callback passed to SetLockWait counts the waits and
// steers them: it lets time pass, says stop, or releases the lock midway. The tests then tell the
// results Locked, Written and Refused apart and compare the file with this text where nothing may
// have changed.
const char kBefore[] = "[System]\nInFile1=/old\n";

// Another writer: the lock file opened on its own and locked.
class OtherWriter {
public:
    // A flock lock belongs to one opening of the file, so a separate open conflicts with the
    // profile's even inside one process. LOCK_NB makes a lock that is already taken fail the test
    // at once instead of blocking it.
    explicit OtherWriter(const std::string& lockPath)
        : m_fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_TRUE(m_fd && ::flock(m_fd.get(), LOCK_EX | LOCK_NB) == 0);
    }
    // Closing the only descriptor of this opening is what gives the lock up; the lock file itself
    // stays.
    void Release() { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

class Lock : public testing::Test {
protected:
    void SetUp() override { WriteFile(m_ini, kBefore); }

    // Declared before the two paths because members are initialised in this order and both paths
    // are built from it.
    TempDir m_dir;
    const std::string m_ini = m_dir / "Parcelock.INI";
    // This must be the very name the profile locks; with any other, OtherWriter would hold up
    // nothing.
    const std::string m_lock = m_dir / ".Parcelock.INI.lock";
};

TEST_F(Lock, HeldPastTheDeadlineLeavesTheFileAsItWas)
{
    const test::HangGuard guard("a write waiting for a held lock");
    OtherWriter other(m_lock);
    Profile profile(m_ini);
    int pauses = 0;
    // With pauses of 5 ms at least, the 100 ms allow about 20 of them. The test asks for one only,
    // as a busy machine may fit in far fewer.
    profile.SetLockWait({std::chrono::milliseconds(100), [&] {
                             ++pauses;
                             ::usleep(5000);
                             return true;
                         }});
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a", "/b"}), WriteResult::Locked);
    EXPECT_GE(pauses, 1);
    // The wait set above holds for single keys too, but this call returns a bool and cannot say
    // that a lock was the cause.
    EXPECT_FALSE(profile.WriteProfileString("System", "CertificateFile", "/x.cer"));
    EXPECT_EQ(ReadIfPresent(m_ini), kBefore);
    EXPECT_EQ(test::ListFolder(m_dir.path()), test::FileAndLock("Parcelock.INI"));
}

TEST_F(Lock, PauseThatSaysStopEndsTheWaitAtOnce)
{
    const test::HangGuard guard("a write whose pause said stop");
    OtherWriter other(m_lock);
    Profile profile(m_ini);
    int pauses = 0;
    // The deadline is an hour away, so only the false returned here can end the wait in time. One
    // pause exactly means that no further try followed it.
    profile.SetLockWait({std::chrono::hours(1), [&] {
                             ++pauses;
                             return false;
                         }});
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a"}), WriteResult::Locked);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(ReadIfPresent(m_ini), kBefore);
}

TEST_F(Lock, ReleasedDuringTheWaitTheWriteGoesAhead)
{
    const test::HangGuard guard("a write waiting for a lock that is let go");
    OtherWriter other(m_lock);
    Profile profile(m_ini);
    int pauses = 0;
    profile.SetLockWait({std::chrono::hours(1), [&] {
                             // The lock goes during the third pause and the callback still returns
                             // true, so the next try succeeds and the count stays at 3.
                             if (++pauses == 3)
                                 other.Release();
                             return true;
                         }});
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a", "/b"}), WriteResult::Written);
    EXPECT_EQ(pauses, 3);
    EXPECT_EQ(profile.GetProfileString("System", "InFile1"), "/a");
    EXPECT_EQ(profile.GetProfileString("System", "InFile2"), "/b");
}

TEST_F(Lock, FreeLockNeedsNoPause)
{
    Profile profile(m_ini);
    int pauses = 0;
    // Had the write needed to wait at all, this callback would have turned the result into Locked.
    profile.SetLockWait({std::chrono::hours(1), [&] {
                             ++pauses;
                             return false;
                         }});
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a"}), WriteResult::Written);
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a\n"}), WriteResult::Written)
        << "a list without a storable value empties its key";
    EXPECT_EQ(profile.GetProfileString("System", "InFile1", "MISSING"), "");
    EXPECT_EQ(pauses, 0);
}

TEST_F(Lock, RefusedWriteIsNotMistakenForALock)
{
    Profile profile(m_dir / "no-folder/Parcelock.INI");
    // Nobody holds a lock here. A missing folder and, below, a section name with a line break must
    // both give Refused, so that a caller does not blame another writer.
    EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a"}), WriteResult::Refused);
    const Profile bad(m_ini);
    EXPECT_EQ(bad.TryWriteProfileList("Sys\ntem", "InFile", {"/a"}), WriteResult::Refused);
    EXPECT_EQ(ReadIfPresent(m_ini), kBefore);
}

} // namespace
} // namespace parcelock
