// Finding the one "*.cer" of a folder, without ever changing the process's
// working directory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "certificate_discovery.h"
#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

// Builds folders on disk, runs DiscoverCertificate on them and compares the outcome, open file,
// path and error it returns. The larger tests are tables: each row holds a function that fills a
// freshly made folder and the result expected from it, and one loop makes, fills, searches and
// checks. Expected paths are built from fs::canonical, because results are compared as exact
// strings. Tests that change the working directory save it first and put it back before they end,
// since it belongs to the whole process.
struct DiscoveryCase {
    const char* name;
    std::function<void(const fs::path&)> fill;
    DiscoveryOutcome outcome;
    const char* found; // the one match's name, when there was exactly one
    int error;         // for Unopenable
};

TEST(DiscoveryTest, Outcomes)
{
    const auto file = [](const fs::path& p, const char* content = "cert") {
        WriteFile(p.string(), content);
    };
    using O = DiscoveryOutcome;
    // The rows capture the local helper by reference, so the table must not outlive this function.
    const std::vector<DiscoveryCase> cases{
        {"Empty", [](const fs::path&) {}, O::None, "", 0},
        {"OtherFilesOnly",
         [&](const fs::path& d) {
             // Near misses: "a.crt" has another extension, "cer" lacks the dot, and "x.cer.bak"
             // has the pattern only in its middle.
             file(d / "a.crt");
             file(d / "cer");
             file(d / "x.cer.bak");
         },
         O::None, "", 0},
        {"One", [&](const fs::path& d) { file(d / "bank.cer"); }, O::Found, "bank.cer", 0},
        {"CapitalExtension", [&](const fs::path& d) { file(d / "BANK.CER"); }, O::Found, "BANK.CER",
         0},
        {"Hidden", [&](const fs::path& d) { file(d / ".cer"); }, O::Found, ".cer", 0},
        {"TwoInOtherCase",
         [&](const fs::path& d) {
             // The extension matches in any case, so these are two matches. Several then reports
             // no path and opens no file.
             file(d / "a.cer");
             file(d / "b.Cer");
         },
         O::Several, "", 0},
        // A folder is no certificate: "*.cer" matches files only.
        {"FileAndFolder",
         [&](const fs::path& d) {
             file(d / "a.cer");
             fs::create_directory(d / "old.cer");
         },
         O::Found, "a.cer", 0},
        {"OnlyAFolder", [&](const fs::path& d) { fs::create_directory(d / "old.cer"); }, O::None,
         "", 0},
        {"TwoAndAFolder",
         [&](const fs::path& d) {
             file(d / "a.cer");
             file(d / "b.cer");
             fs::create_directory(d / "old.cer");
         },
         O::Several, "", 0},
    };
    const fs::path before = fs::current_path();
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that one row's files never count as matches in the next.
        TempDir dir;
        c.fill(dir.path());
        const fs::path folder = fs::canonical(dir.path());
        // The slash is added on purpose: the folder reported must still equal the canonical one,
        // which has no trailing slash.
        const Discovery found = DiscoverCertificate(dir.path().string() + "/");
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_EQ(static_cast<bool>(found.file), c.outcome == O::Found);
        EXPECT_EQ(found.folder, folder.string());
        // An empty name expects an empty path; "bank.cer" expects the canonical folder joined with
        // "bank.cer".
        EXPECT_EQ(found.path, *c.found == '\0' ? std::string() : (folder / c.found).string());
        EXPECT_EQ(found.error, c.error);
        EXPECT_EQ(fs::current_path(), before);
    }
}

// Reads through the returned descriptor itself, so any bytes consumed during discovery would be
// missing here.
TEST(DiscoveryTest, FoundFileIsReadFromItsFirstByte)
{
    TempDir dir;
    WriteFile(dir / "r.cer", "first bytes");
    const Discovery found = DiscoverCertificate(dir.path().string());
    ASSERT_TRUE(found.file);
    // Larger than the 11 bytes written, so a longer read would show in the count.
    char buffer[16] = {};
    ASSERT_EQ(read(found.file.get(), buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "first bytes");
}

// A folder that cannot be opened is an error of its own: the search never
// falls back to another folder, not even the current one.
TEST(DiscoveryTest, FolderThatCannotBeOpenedIsAnError)
{
    TempDir dir;
    // A bait: the test makes this folder the current one, so a search that fell back to it would
    // report Found.
    WriteFile(dir / "here.cer", "x");
    WriteFile(dir / "plain", "x");
    struct Row {
        const char* name;
        std::string folder;
        int error;
    };
    // The error tells the cases apart: ENOENT when nothing has that name, with or without a slash,
    // and ENOTDIR when a plain file does.
    const std::vector<Row> rows{
        {"Missing", dir / "gone", ENOENT},
        {"MissingWithSlash", dir / "gone/", ENOENT},
        {"AFile", dir / "plain", ENOTDIR},
    };
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Discovery found = DiscoverCertificate(row.folder);
        EXPECT_EQ(found.outcome, DiscoveryOutcome::FolderUnreadable);
        EXPECT_EQ(found.error, row.error);
        EXPECT_FALSE(found.file);
        EXPECT_EQ(found.path, "");
    }
    fs::current_path(before);
}

TEST(DiscoveryTest, AnEmptyFolderNameMeansTheCurrentDirectory)
{
    TempDir dir;
    WriteFile(dir / "here.cer", "x");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const Discovery found = DiscoverCertificate("");
    // Put back before the checks, so a failing check cannot leave later tests in this folder.
    fs::current_path(before);
    EXPECT_EQ(found.outcome, DiscoveryOutcome::Found);
    EXPECT_EQ(found.path, (fs::canonical(dir.path()) / "here.cer").string());
}

// With a shared working directory two threads would find each other's file.
TEST(DiscoveryTest, TwoThreadsDiscoverTheirOwnFoldersAtOnce)
{
    TempDir first;
    TempDir second;
    WriteFile(first / "first.cer", "1");
    WriteFile(second / "second.cer", "2");
    const fs::path before = fs::current_path();
    // Atomic because both threads may count a mismatch at the same time.
    std::atomic<int> wrong{0};
    const auto search = [&wrong](const TempDir& dir, const std::string& name) {
        const std::string expected = (fs::canonical(dir.path()) / name).string();
        // Many rounds make it likely that the two searches overlap.
        for (int round = 0; round < 300; ++round) {
            const Discovery found = DiscoverCertificate(dir.path().string());
            if (found.outcome != DiscoveryOutcome::Found || found.path != expected) {
                ++wrong;
            }
        }
    };
    // std::thread copies its arguments; std::cref passes the folder itself, which stays alive
    // until the joins below.
    std::thread a(search, std::cref(first), "first.cer");
    std::thread b(search, std::cref(second), "second.cer");
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(fs::current_path(), before);
}

// Discovery takes only what no other user could have put there, and only a
// regular file, which it opens without ever waiting.
struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& folder)> make; // the folder holds x.cer
    DiscoveryOutcome outcome;
    const char* why; // for OpenToOthers
    // True when the reason concerns the folder, false when it concerns the file in it.
    bool whyFolder;
    bool needsRoot;
};

TEST(DiscoveryTest, RefusesWhatAnotherUserCouldHavePut)
{
    // The local name hides the system call, hence the leading :: inside.
    const auto chmod = [](const fs::path& p, mode_t mode) {
        ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    };
    using O = DiscoveryOutcome;
    // The expected text quotes the mode in four octal digits: 01777 gives "mode 1777" and 0770
    // gives "mode 0770".
    const std::vector<RefusalCase> cases{
        {"Sound", [](const fs::path&) {}, O::Found, "", false, false},
        {"SharedFolder", [&](const fs::path& d) { chmod(d, 01777); }, O::OpenToOthers,
         "writable by others (mode 1777)", true, false},
        {"GroupFolder", [&](const fs::path& d) { chmod(d, 0770); }, O::OpenToOthers,
         "writable by its group (mode 0770)", true, false},
        {"FileForAll", [&](const fs::path& d) { chmod(d / "x.cer", 0666); }, O::OpenToOthers,
         "writable by others (mode 0666)", false, false},
        {"FileOfAnother",
         [](const fs::path& d) { ASSERT_EQ(::chown((d / "x.cer").c_str(), 65534, 65534), 0); },
         O::OpenToOthers, "owned by another user (uid 65534)", false, true},
        {"FolderOfAnother",
         [](const fs::path& d) { ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0); }, O::OpenToOthers,
         "owned by another user (uid 65534)", true, true},
        {"Link",
         [](const fs::path& d) {
             // The link leads to a sound regular file in the same folder, so the refusal is due to
             // the link itself.
             fs::rename(d / "x.cer", d / "real");
             fs::create_symlink("real", d / "x.cer");
         },
         O::NotRegular, "", false, false},
        {"Device",
         [](const fs::path& d) {
             fs::remove(d / "x.cer");
             fs::create_symlink("/dev/zero", d / "x.cer");
         },
         O::NotRegular, "", false, false},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue; // only root can give a file to another user
        }
        TempDir dir;
        const fs::path folder = dir.path() / "start";
        fs::create_directory(folder);
        // Explicit modes make the starting point independent of the umask; each row then changes
        // one thing.
        chmod(folder, 0755);
        WriteFile((folder / "x.cer").string(), "cert");
        chmod(folder / "x.cer", 0644);
        c.make(folder);
        const Discovery found = DiscoverCertificate(folder.string());
        EXPECT_EQ(found.outcome, c.outcome);
        EXPECT_EQ(static_cast<bool>(found.file), c.outcome == DiscoveryOutcome::Found);
        // A refused file is still named in the path, unlike the None and Several outcomes, which
        // leave it empty.
        EXPECT_EQ(found.path, (fs::canonical(folder) / "x.cer").string());
        EXPECT_EQ(found.why, c.why);
        EXPECT_EQ(found.whyFolder, c.whyFolder);
    }
}

// A named pipe whose writer holds it open would block a read for as long as
// the writer lives: discovery refuses it before any read.
TEST(DiscoveryTest, PipeHeldOpenByAWriterIsRefusedAtOnce)
{
    TempDir dir;
    const std::string pipe = dir / "planted.cer";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reader comes first: a non-blocking read-only open of a pipe returns without a writer,
    // and the writer's open then finds a reader and does not block. In the other order the writer
    // would wait forever.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const HangGuard guard("discovery of a named pipe");
    const Discovery found = DiscoverCertificate(dir.path().string());
    EXPECT_EQ(found.outcome, DiscoveryOutcome::NotRegular);
    EXPECT_FALSE(found.file);
    ::close(writer);
    ::close(reader);
}

} // namespace
} // namespace parcelock::test
