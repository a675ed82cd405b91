// The one atomic writer: the name holds the old file until the new one is
// complete, a failure leaves the old file and no temporary, a link is
// replaced and never written through, and the mode and owner are as asked.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>

#include "base/file_io.h"
#include "base/replace_file.h"
#include "base/temporary_files.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

using Outcome = AtomicFile::Outcome;

const std::string kNew = "the new content\n";

// One row of the table below. The error field is compared only when the outcome is not Done, so
// rows that succeed carry 0 there and errno is ignored for them.
struct StandingCase {
    const char* name;
    std::function<void(const TempDir& dir)> before; // what stands at "file" first
    const char* path;                               // in dir
    Outcome outcome;
    int error; // errno after a failure
};

// Each row gets a fresh folder holding "victim", sets up its own obstacle, and calls the writer
// once. A link to a file or to nothing is itself replaced, while a link to a folder is refused
// just as a folder is.
TEST(ReplaceFileAtomicallyTest, WhatStandsAtTheNameDecides)
{
    // OlderLongerFile starts with 500 bytes against the 16 of kNew, so overwriting in place
    // without truncating would leave 484 old bytes behind and fail the content check.
    const StandingCase cases[] = {
        {"Nothing", [](const TempDir&) {}, "file", Outcome::Done, 0},
        {"OlderLongerFile", [](const TempDir& d) { WriteFile(d / "file", std::string(500, 'o')); },
         "file", Outcome::Done, 0},
        {"LinkToVictim", [](const TempDir& d) { fs::create_symlink(d / "victim", d / "file"); },
         "file", Outcome::Done, 0},
        {"DanglingLink",
         [](const TempDir& d) { fs::create_symlink(d / "made-through-link", d / "file"); }, "file",
         Outcome::Done, 0},
        {"Folder", [](const TempDir& d) { fs::create_directory(d / "file"); }, "file",
         Outcome::Directory, EISDIR},
        {"LinkToFolder",
         [](const TempDir& d) {
             fs::create_directory(d / "folder");
             fs::create_symlink(d / "folder", d / "file");
         },
         "file", Outcome::Directory, EISDIR},
        {"Fifo", [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "file").c_str(), 0600), 0); },
         "file", Outcome::NotRegular, EINVAL},
        {"MissingFolder", [](const TempDir&) {}, "missing/file", Outcome::Failed, ENOENT},
    };
    for (const StandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The Fifo row is the one that could block: a plain open of a FIFO waits until its other
        // end is opened too.
        const HangGuard guard(c.name);
        TempDir dir;
        WriteFile(dir / "victim", "victim's bytes");
        c.before(dir);
        // Taken after before() has run, so the entry standing at the name is part of what a
        // failure must leave.
        const std::vector<std::string> namesBefore = ListFolder(dir.path());

        errno = 0;
        EXPECT_EQ(ReplaceFileAtomically(dir / c.path, kNew), c.outcome);
        // Saved at once, because the file checks that follow make system calls of their own that
        // may change errno.
        const int error = errno;
        EXPECT_EQ(ReadFile(dir / "victim"), "victim's bytes");
        EXPECT_FALSE(fs::exists(dir / "made-through-link"));
        if (c.outcome == Outcome::Done) {
            // symlink_status does not follow links, so a link still standing at the name fails
            // here even if it leads to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.path)));
            EXPECT_EQ(ReadFile(dir / c.path), kNew);
        } else {
            EXPECT_EQ(error, c.error) << SystemText(error);
            EXPECT_EQ(ListFolder(dir.path()), namesBefore) << "something was left or removed";
        }
    }
}

// Lowers the largest file this process may write, so a write fails midway
// (EFBIG, the signal ignored) as it would on a full disk.
class FileSizeLimit {
public:
    // The signal is ignored before the limit drops, since the default action of SIGXFSZ would end
    // the test process. Only the soft limit is lowered; keeping the hard one lets the destructor
    // raise it again without privileges.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, m_old.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undone in the reverse order, so the low limit is never in force together with the former
    // signal handling.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy's destructor would lift the process-wide limit while the first object still relies on
    // it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

TEST(ReplaceFileAtomicallyTest, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    WriteFile(dir / "file", "old");
    ::chmod((dir / "file").c_str(), 0640);
    // Both start at values the checks below reject, so they cannot pass unless the call has set
    // them.
    Outcome outcome = Outcome::Done;
    int error = 0;
    {
        // The limit of 8 bytes lies far below the 4096 to be written. It holds only in this block,
        // and errno is copied before the destructor's calls can change it.
        const FileSizeLimit limit(8);
        outcome = ReplaceFileAtomically(dir / "file", std::string(4096, 'n'));
        error = errno;
    }
    EXPECT_EQ(outcome, Outcome::Failed);
    EXPECT_EQ(error, EFBIG) << SystemText(error);
    EXPECT_EQ(ReadFile(dir / "file"), "old");
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"file"});
}

TEST(ReplaceFileAtomicallyTest, TheNameHoldsTheOldFileUntilTheNewOneIsComplete)
{
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, "old");
    // Static, so the lambda can reach it without a capture; it is cleared because its value would
    // outlive a repeated run of the test.
    static std::string seenAtCommit;
    seenAtCommit.clear();
    test_point::beforeReplacingExpected = [](const std::string& destination) {
        seenAtCommit = ReadFile(destination);
    };
    ReplaceOptions options;
    options.expected = IdAtName(AT_FDCWD, path);
    const Outcome outcome = ReplaceFileAtomically(path, kNew, options);
    // The hook is global, so it is taken out before later tests call the writer.
    test_point::beforeReplacingExpected = nullptr;
    EXPECT_EQ(outcome, Outcome::Done);
    // This also proves that the hook ran, as the string would otherwise still be empty.
    EXPECT_EQ(seenAtCommit, "old");
    EXPECT_EQ(ReadFile(path), kNew);
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"file"});
}

TEST(ReplaceFileAtomicallyTest, AnotherFileThanTheExpectedOneStays)
{
    TempDir dir;
    const std::string path = dir / "file";
    WriteFile(path, "read first");
    ReplaceOptions options;
    // The identity is recorded before the rename below puts a different file under the same name,
    // so it no longer matches when the writer is called.
    options.expected = IdAtName(AT_FDCWD, path);
    // Made while the first still exists, so it cannot reuse its inode.
    WriteFile(dir / "other", "put there meanwhile");
    fs::rename(dir / "other", path);

    errno = 0;
    const Outcome outcome = ReplaceFileAtomically(path, kNew, options);
    const int error = errno;
    EXPECT_EQ(outcome, Outcome::Changed);
    EXPECT_EQ(error, ESTALE);
    EXPECT_EQ(ReadFile(path), "put there meanwhile");
    // The rename used up "other", so a second name here could only be something the writer left.
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"file"});
}

// The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type.
mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST(ReplaceFileAtomicallyTest, ModeIsANewFilesOrTheOneAskedFor)
{
    struct Case {
        const char* name;
        std::optional<unsigned> mode;
        mode_t umask;
        mode_t expected;
    };
    // A new file gets 0666 less the umask: 027 gives 0640 and 077 gives 0600. The old file is set
    // to 0666, so a mode copied from it would show. In the last row, applying umask 077 to 0604
    // would give 0600, which tells the two apart.
    const Case cases[] = {
        {"NewFileUnderUmask027", std::nullopt, 027, 0640},
        {"NewFileUnderUmask077", std::nullopt, 077, 0600},
        {"KeptModeIgnoresTheUmask", 0604u, 077, 0604},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "file", "old");
        ::chmod((dir / "file").c_str(), 0666);
        ReplaceOptions options;
        options.mode = c.mode;
        // The umask belongs to the whole process, so it is put back before the ASSERT, which may
        // leave the test early.
        const mode_t old = ::umask(c.umask);
        const Outcome outcome = ReplaceFileAtomically(dir / "file", kNew, options);
        ::umask(old);
        ASSERT_EQ(outcome, Outcome::Done) << SystemText(errno);
        EXPECT_EQ(ModeOf(dir / "file"), c.expected);
    }
}

TEST(ReplaceFileAtomicallyTest, APrivilegedWriterHandsTheFileToTheOwnerAskedFor)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file away";
    }
    TempDir dir;
    ReplaceOptions options;
    // Neither id is root's, so a file left with its creator's user fails the check below.
    options.owner = ReplaceOptions::Owner{65534, 65534};
    ASSERT_EQ(ReplaceFileAtomically(dir / "file", kNew, options), Outcome::Done);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "file").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
}

} // namespace
} // namespace parcelock::test
