// "Lagre logg...": the copy is written whole through a new file, so a link at
// the chosen name is replaced and never written through, and a failure leaves
// an older file as it was.

#include "ui/saved_log.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace parcelock::test {
namespace {

// Ends in CR LF, so a copy that changed line endings would differ from it.
const char kLog[] = "[10:00:00] Kryptering startet.\r\n";

// One starting state and its outcome. The error text is looked at only where saved is false.
struct SaveCase {
    const char* name;
    std::function<void(const TempDir& dir)> before; // what stands there first
    const char* target;                             // in dir
    bool saved;
    std::optional<std::string> error;
};

TEST(SavedLog, WritesTheWholeCopyInPlaceOfWhateverStoodThere)
{
    // The first four cases succeed and replace what was there. The last two fail, and must leave
    // the folder's names as they were.
    const SaveCase cases[] = {
        {"NewName", [](const TempDir&) {}, "log.txt", true, std::nullopt},
        {"OlderFile",
         [](const TempDir& d) { WriteFile(d / "log.txt", "an older, longer log file"); }, "log.txt",
         true, std::nullopt},
        {"LinkToVictim", [](const TempDir& d) { fs::create_symlink(d / "victim", d / "log.txt"); },
         "log.txt", true, std::nullopt},
        {"DanglingLink",
         [](const TempDir& d) { fs::create_symlink(d / "made-through-link", d / "log.txt"); },
         "log.txt", true, std::nullopt},
        {"MissingFolder", [](const TempDir&) {}, "missing/log.txt", false,
         "No such file or directory"},
        {"Folder", [](const TempDir& d) { fs::create_directory(d / "log.txt"); }, "log.txt", false,
         "Is a directory"},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "~log.tmp", kLog);
        WriteFile(dir / "victim", "victim's bytes");
        // Runs after the victim is written, so that a link can point to a real file, and before
        // the names are listed, so that the listing includes what it makes.
        c.before(dir);
        const std::vector<std::string> namesBefore = ListFolder(dir.path());

        std::string error;
        EXPECT_EQ(SaveLogCopy(dir / "~log.tmp", dir / c.target, error), c.saved);
        // Writing through the link in "LinkToVictim" would change these bytes. In "DanglingLink"
        // it would create the file checked next.
        EXPECT_EQ(ReadFile(dir / "victim"), "victim's bytes");
        EXPECT_FALSE(fs::exists(dir / "made-through-link"));
        if (c.saved) {
            struct stat status {};
            // lstat does not follow links, so a link left at the target fails the regular file
            // check. With stat, "LinkToVictim" would pass it.
            ASSERT_EQ(::lstat((dir / c.target).c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(ReadFile(dir / c.target), kLog);
            EXPECT_TRUE(error.empty());
        } else {
            EXPECT_EQ(error, c.error.value_or(""));
            EXPECT_EQ(ListFolder(dir.path()), namesBefore) << "a temporary was left behind";
        }
    }
}

TEST(SavedLog, MirrorThatIsNoRegularFileIsNotCopied)
{
    TempDir dir;
    WriteFile(dir / "victim", "secret");
    // The link leads to a readable regular file, so following it would succeed and copy "secret"
    // into the log.
    fs::create_symlink(dir / "victim", dir / "~log.tmp");
    std::string error;
    EXPECT_FALSE(SaveLogCopy(dir / "~log.tmp", dir / "log.txt", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(dir / "log.txt"));

    fs::remove(dir / "~log.tmp");
    ASSERT_EQ(::mkfifo((dir / "~log.tmp").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer comes, and here none does. The
    // guard covers that wait.
    const HangGuard guard("copying a pipe as the mirror");
    EXPECT_FALSE(SaveLogCopy(dir / "~log.tmp", dir / "log.txt", error));
    EXPECT_FALSE(fs::exists(dir / "log.txt"));
}

TEST(SavedLog, NewFileGetsTheUsualMode)
{
    TempDir dir;
    WriteFile(dir / "~log.tmp", kLog);
    // A new file's usual mode is 0666 without the mask's bits: 0666 & ~027 is 0640. A temporary
    // file left at mkstemp's 0600 would fail this test.
    const mode_t old = ::umask(027);
    std::string error;
    // The result is kept and the mask put back before the assertion, which can leave the test
    // early. The mask belongs to the whole process and would affect later tests.
    const bool saved = SaveLogCopy(dir / "~log.tmp", dir / "log.txt", error);
    ::umask(old);
    ASSERT_TRUE(saved) << error;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "log.txt").c_str(), &status), 0);
    // Drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

} // namespace
} // namespace parcelock::test
