// The destination is replaced only by a complete message, and nothing else is left.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>

#include <functional>

#include "base/agreed_target.h"
#include "base/atomic_file.h"
#include "base/message_start.h"
#include "base/temporary_files.h"
#include "chunk_pipeline.h"
#include "test_points.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// Source and destination are the same file here, so a destination opened for writing or replaced
// too early would destroy the only copy. Replacing is allowed, which leaves the missing
// certificate as the reason nothing is written.
TEST_F(EngineTest, FailureOnOneFileKeepsThePlainBytes)
{
    WriteFile(m_dir / "same.encrypt", "plain bytes");
    EncryptOptions options;
    options.replace = Replace::Always();
    const EncryptResult result = EncryptWith(m_dir / "same.encrypt", m_dir / "same.encrypt",
                                             m_dir / "missing.cer", "", options);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(ReadFile(m_dir / "same.encrypt"), "plain bytes");
}

// A replaced file keeps its permission bits and its group (--force, or the
// file agreed to); a new file gets a new file's bits under the umask.
TEST_F(EngineTest, ReplacedDestinationKeepsItsModeAndGroup)
{
    enum class Former { None, File, LinkToFile };
    struct Row {
        const char* name;
        Former former;
        mode_t mode; // the former file's
        Replace::Kind replace;
        mode_t after;
    };
    // The run has umask 027. A new file gets 0666 without those bits, which is 0640; the replaced
    // 0664 and 0604 would lose bits if the umask were applied to them as well.
    const std::vector<Row> rows{
        {"NewFile", Former::None, 0, Replace::Kind::Never, 0640},
        {"PrivateFileReplaced", Former::File, 0600, Replace::Kind::Always, 0600},
        {"OpenFileReplaced", Former::File, 0664, Replace::Kind::Always, 0664},
        {"AgreedFileReplaced", Former::File, 0604, Replace::Kind::Only, 0604},
        {"LinkToAPrivateFileReplaced", Former::LinkToFile, 0600, Replace::Kind::Always, 0600},
    };
    // Another group than a new file's, where this user may give it.
    const group* other = geteuid() == 0 ? getgrnam("nogroup") : nullptr;
    // Only root is sure to be allowed to give a file to a group it is not in. Other users fall
    // back to their own group, where the check still runs but cannot tell a kept group from a new
    // file's.
    const gid_t group = other != nullptr ? other->gr_gid : getegid();
    WriteFile(m_dir / "in", "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = m_dir / row.name;
        // For the link row the former file stands beside the target, and its mode and group are
        // the ones expected afterwards.
        const std::string file = row.former == Former::LinkToFile ? target + ".file" : target;
        if (row.former != Former::None) {
            WriteFile(file, "old");
            // A user id of -1 leaves the owner as it is, so only the group changes.
            ASSERT_EQ(chown(file.c_str(), static_cast<uid_t>(-1), group), 0);
            ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
        }
        if (row.former == Former::LinkToFile) {
            fs::create_symlink(file, target);
        }
        // Taken once the former file is in place, so that its id is the one of the file to be
        // replaced.
        const AgreedTarget agreed(target);
        EncryptOptions options;
        options.replace = ReplaceOf(row.replace, agreed.id());
        // The umask belongs to the whole process. It is put back before the first ASSERT, which
        // would leave the test early and hand 027 on to the tests that follow.
        const mode_t saved = umask(027);
        const EncryptResult result = EncryptForSuite(m_dir / "in", target, options);
        umask(saved);
        ASSERT_TRUE(result.ok()) << result.message;
        struct stat info {};
        // lstat does not follow a link, so the link row passes only if the link itself has become
        // a regular file. stat would also accept a file written through the link.
        ASSERT_EQ(lstat(target.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, row.after);
        EXPECT_EQ(info.st_gid, row.former == Former::None ? getegid() : group);
    }
}

TEST_F(EngineTest, RelativePathsFollowTheProcessesDirectoryNotTheDiscoveryFolder)
{
    // Discovery looks in its folder without making it the current directory.
    const TempDir here;
    // The only certificate lies in the discovery folder and the only source in the current one, so
    // the run succeeds only if each path is resolved against the right folder.
    fs::copy_file(Recipient().der, m_dir / "only.cer");
    WriteFile(here / "in", "relative");
    fs::current_path(here.path());
    const EncryptResult result = EncryptWith("in", "rel.encrypt", "", m_dir.path().string() + "/");
    // Read before the directory is changed back, since it shows whether the engine left the
    // current directory alone.
    const fs::path after = fs::current_path();
    // Goes back before any ASSERT can return: the folder is removed when here goes out of scope,
    // and later tests must not be left standing in it.
    fs::current_path(m_savedDirectory);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(after, here.path());
    EXPECT_TRUE(fs::exists(here / "rel.encrypt"));
    EXPECT_FALSE(fs::exists(m_dir / "rel.encrypt"));
}

TEST_F(EngineTest, CancelledRunLeavesTheDestinationAlone)
{
    struct Row {
        const char* name;
        bool atFirstReport; // else before the run
    };
    WriteFile(m_dir / "in", PatternBytes(3 << 20));
    for (const RunShape& shape : kRunShapes) {
        for (const Row& row : {Row{"BeforeTheRun", false}, Row{"AtTheFirstReport", true}}) {
            SCOPED_TRACE(std::string(shape.name) + "/" + row.name);
            WriteFile(m_dir / "out", "former");
            // Starts out true for the row that cancels before the run. The engine is given only a
            // pointer, so the flag has to outlive the run.
            std::atomic<bool> cancel{!row.atFirstReport};
            EncryptOptions options;
            options.cancel = &cancel;
            options.replace = Replace::Always();
            bool reported = false;
            // Requests the cancellation from inside the run, after work has begun, so the engine
            // has to notice the flag between chunks or before it commits.
            options.progress = [&](std::uint64_t, std::uint64_t) {
                reported = true;
                cancel = true;
            };
            const EncryptResult result =
                EncryptForSuite(m_dir / "in", m_dir / "out", InShape(options, shape));
            EXPECT_EQ(result.status, Status::Cancelled);
            EXPECT_EQ(result.message, kCancelledMessage);
            // A run cancelled beforehand must not report anything, which shows that the flag is
            // looked at before the first chunk is reported.
            EXPECT_EQ(reported, row.atFirstReport);
            EXPECT_EQ(ReadFile(m_dir / "out"), "former");
            // The exact list also catches a temporary file left behind, hidden or not.
            EXPECT_EQ(ListFolder(m_dir.path()), (std::vector<std::string>{"in", "out"}));
        }
    }
}

// The first chunk is reported at once (a long run shows it has begun), the end always.
TEST_F(EngineTest, ProgressBeginsWithTheFirstChunkAndEndsWithTheWholeSize)
{
    // 3145739 bytes: the odd 11 at the end make the last chunk a short one, so a total counted in
    // full chunks would not equal the size.
    const std::uint64_t size = 3 * 1024 * 1024 + 11;
    WriteFile(m_dir / "in", PatternBytes(size));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    EncryptOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
    };
    const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out", options);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.sourceSize, size);
    // Makes front and back valid and two separate reports, so a single call at the end cannot pass
    // for both.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), std::make_pair(std::uint64_t{kChunkSize}, size));
    EXPECT_EQ(calls.back(), std::make_pair(size, size));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        // Equal neighbours are allowed: the closing report may repeat the amount of the last
        // chunk's.
        EXPECT_LE(calls[i - 1].first, calls[i].first);
    }
}

struct RefusedDestination {
    const char* name;
    // Makes what stands at the destination; false when this machine cannot.
    std::function<bool(const std::string& target)> make;
    Replace replace;
    Status status;
    // A function rather than a text, because some messages contain the target's path, which is
    // known only once the row's folder exists.
    std::function<std::string(const std::string& target)> expected;
};

constexpr Replace kAlways = Replace::Always();

std::string OpenFailed(const std::string& target, const std::string& reason)
{
    return "Error opening ciphertext file (destination file) " + target + ". " + reason + "\n";
}

// Takes the path only to fit RefusedDestination's expected field; the message does not mention it.
std::string Exists(const std::string&)
{
    return "The destination file exists and was not replaced.\n";
}

std::string Changed(const std::string&)
{
    return "The destination file is no longer the one agreed to be replaced; it was left as it "
           "is.\n";
}

// The kind and bytes of what stands at a path, without following a link.
std::string Describe(const std::string& path)
{
    struct stat info {};
    // lstat looks at the name itself, so a dangling link counts as present, and a link replaced by
    // a copy of its file shows up as a change.
    if (lstat(path.c_str(), &info) != 0) {
        return "absent";
    }
    if (S_ISREG(info.st_mode)) {
        return "file:" + ReadFile(path);
    }
    // The device number tells one device node from another of the same kind.
    return "kind:" + std::to_string(info.st_mode & S_IFMT) + ":" +
           std::to_string(static_cast<unsigned long long>(info.st_rdev));
}

// Each row puts something at the destination, notes how it looks, and expects the engine to refuse
// it with the right status and text while the folder stays exactly as it was. Most rows allow
// replacing, to show that this permission covers files only.
TEST_F(EngineTest, RefusedDestinationsFailBeforeAnyWork)
{
    const std::vector<RefusedDestination> rows{
        {"Fifo", [](const std::string& t) { return mkfifo(t.c_str(), 0600) == 0; }, kAlways,
         Status::TargetNotRegular,
         [](const std::string& t) { return OpenFailed(t, "Not a regular file"); }},
        // Only root may make a device; as root the engine must not replace it.
        {"CharacterDevice",
         [](const std::string& t) {
             // For another user than root the first condition is already false, so mknod is not
             // tried and the row is skipped.
             return geteuid() == 0 && mknod(t.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         kAlways, Status::TargetNotRegular,
         [](const std::string& t) { return OpenFailed(t, "Not a regular file"); }},
        {"Folder", [](const std::string& t) { return fs::create_directory(t); }, kAlways,
         Status::TargetNotRegular,
         [](const std::string& t) { return OpenFailed(t, "Is a directory"); }},
        {"LinkToFolder",
         [](const std::string& t) {
             fs::create_directory(t + ".d");
             fs::create_symlink(t + ".d", t);
             return true;
         },
         kAlways, Status::TargetNotRegular,
         [](const std::string& t) { return OpenFailed(t, "Is a directory"); }},
        {"FileWithoutReplacing",
         [](const std::string& t) {
             WriteFile(t, "someone's file");
             return true;
         },
         Replace::Never(), Status::TargetExists, Exists},
        {"DanglingLinkWithoutReplacing",
         [](const std::string& t) {
             // The link leads nowhere, so a check that follows it would find nothing and take the
             // name for free. The name is taken all the same and must be kept.
             fs::create_symlink(t + ".gone", t);
             return true;
         },
         Replace::Never(), Status::TargetExists, Exists},
        // Only with no file agreed to (device and inode 0): whatever stands there is another.
        {"FileThatIsNotTheOneAgreedTo",
         [](const std::string& t) {
             WriteFile(t, "someone's file");
             return true;
         },
         Replace::Only({}), Status::TargetChanged, Changed},
    };
    for (const RefusedDestination& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string target = dir / "out";
        WriteFile(dir / "in", PatternBytes(100000));
        if (!row.make(target)) {
            // Printed and passed over, because GTEST_SKIP would return from the test and drop the
            // rows that follow.
            std::printf("[  SKIPPED ] %s: cannot be made here (needs root)\n", row.name);
            continue;
        }
        // Listed after make, so that what a row needs beside the target, such as out.d, counts as
        // already there.
        const auto before = ListFolder(dir.path());
        const std::string standing = Describe(target);

        int progressCalls = 0;
        EncryptOptions options;
        options.replace = row.replace;
        options.progress = [&](std::uint64_t, std::uint64_t) { ++progressCalls; };
        const EncryptResult result = EncryptWith(dir / "in", target, Recipient().der, "", options);
        EXPECT_EQ(result.status, row.status) << StatusName(result.status);
        EXPECT_EQ(result.message, row.expected(target));
        // The source is 100000 bytes, so a run that got as far as encrypting would have reported
        // at least once.
        EXPECT_EQ(progressCalls, 0) << "the source was encrypted before the refusal";
        EXPECT_EQ(Describe(target), standing);
        EXPECT_EQ(ListFolder(dir.path()), before);
    }
}

// Something changes under the destination's name after the run's first check and before its
// commit. The rows show that the engine looks again at the end: what appeared is kept or replaced
// as the options say, and an agreed file gives way only while it is still the one under the name.
TEST_F(EngineTest, WhatHappensToTheNameWhileTheRunWorks)
{
    enum class Meanwhile { Appears, Swapped, Nothing };
    struct Row {
        const char* name;
        bool formerTarget; // a file stands at the name at the start; Only names it
        Replace::Kind replace;
        Meanwhile meanwhile;
        Status status;
    };
    const std::vector<Row> rows{
        {"AppearsAndIsKeptWithoutReplacing", false, Replace::Kind::Never, Meanwhile::Appears,
         Status::TargetExists},
        {"AppearsAndIsReplaced", false, Replace::Kind::Always, Meanwhile::Appears, Status::Ok},
        {"AgreedFileIsReplaced", true, Replace::Kind::Only, Meanwhile::Nothing, Status::Ok},
        {"AgreedFileSwappedForAnotherIsKept", true, Replace::Kind::Only, Meanwhile::Swapped,
         Status::TargetChanged},
    };
    for (const RunShape& shape : kRunShapes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(shape.name) + "/" + row.name);
            TempDir dir;
            const std::string target = dir / "out";
            WriteFile(dir / "in", PatternBytes(3 << 20));
            EncryptOptions options = InShape({}, shape);
            FileId agreed;
            if (row.formerTarget) {
                WriteFile(target, "agreed to be replaced");
                // An id that cannot be read becomes the empty one, which matches no file; the row
                // then fails as TargetChanged instead of replacing something unchecked.
                agreed = IdBehindName(AT_FDCWD, target).value_or(FileId{});
            }
            options.replace = ReplaceOf(row.replace, agreed);
            bool changed = false;
            options.progress = [&](std::uint64_t, std::uint64_t) {
                // Progress is reported repeatedly, but the change must happen once, at the first
                // report, when the check at the start is over and the commit still to come.
                if (changed || row.meanwhile == Meanwhile::Nothing) {
                    return;
                }
                changed = true;
                // A new file under the name: it takes a new inode number.
                WriteFile(dir / "other", "appeared meanwhile");
                // The rename puts the new file in place in one step and uses up the name "other".
                // Writing into the target instead would keep its inode, and it would still count
                // as the agreed file.
                fs::rename(dir / "other", target);
            };
            const EncryptResult result =
                EncryptWith(dir / "in", target, Recipient().der, "", options);
            EXPECT_EQ(result.status, row.status) << result.message;
            EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"in", "out"}));
            if (!result.ok()) {
                // Both failing rows are ones where a newcomer took the name, so it is the
                // newcomer's bytes that must survive, not those of the former file.
                EXPECT_EQ(ReadFile(target), "appeared meanwhile");
                // A digest would describe a message that never reached the destination.
                EXPECT_TRUE(result.targetSha256.empty());
            } else {
                EXPECT_EQ(result.message, "");
                // Decrypting the target proves more than the status does: it holds the complete
                // message and nothing of the file that stood there before.
                const Decrypted back = DecryptWithOpenSsl(target, Recipient());
                ASSERT_TRUE(back.ok) << back.error;
                EXPECT_TRUE(back.bytes == ReadFile(dir / "in"));
            }
        }
    }
}

// A commit that fails after the whole file was written says that writing
// failed, not that the target could not be opened.
TEST_F(EngineTest, CommitFailureIsAWriteFailure)
{
    // The hook's lambda captures nothing, so it can reach the path only through a static. The path
    // is assigned separately because an initialiser would run only once, while a repeated test
    // gets a new folder.
    static std::string s_target;
    s_target = m_dir / "out";
    WriteFile(m_dir / "in", PatternBytes(1000));
    test_point::beforeCommit = [] {
        fs::create_directory(s_target); // a folder is never replaced by a file
        // The entry inside makes the folder non-empty, and its text shows afterwards that the
        // folder was left whole.
        WriteFile(s_target + "/inside", "kept");
    };
    EncryptOptions options;
    options.replace = Replace::Always();
    const EncryptResult result = EncryptForSuite(m_dir / "in", s_target, options);
    // The hook is global and would otherwise also fire in the commits of later tests.
    test_point::beforeCommit = nullptr;
    // A folder that is there from the start gives TargetNotRegular. The same obstacle at commit
    // time gives WriteFailed, because by then the destination had passed its check.
    EXPECT_EQ(result.status, Status::WriteFailed) << StatusName(result.status);
    EXPECT_EQ(result.message, "Error writing data to file. Is a directory. Could not write the "
                              "encrypted data to the destination file.\n");
    EXPECT_EQ(ListFolder(m_dir.path()), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(ReadFile(s_target + "/inside"), "kept");
}

TEST_F(EngineTest, NothingOfTheRunIsVisibleInTheFolderBeforeItEnds)
{
    WriteFile(m_dir / "in", PatternBytes(2 << 20));
    std::vector<std::vector<std::string>> seen;
    EncryptOptions options;
    options.progress = [&](std::uint64_t, std::uint64_t) {
        // The listing is taken inside the callback, which runs while the temporary exists; after
        // the run there would be nothing left to see.
        seen.push_back(ListFolder(m_dir.path()));
    };
    const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out", options);
    ASSERT_TRUE(result.ok()) << result.message;
    // Without any listing the loop below would check nothing and still pass.
    ASSERT_FALSE(seen.empty());
    for (const auto& names : seen) {
        // Holds where the file system offers O_TMPFILE. The named fallback would appear in this
        // list under its hidden name.
        EXPECT_EQ(names, std::vector<std::string>{"in"});
    }
}

// The cleanup of temporaries tells this program's files by how the engine's
// messages begin, and a complete one by the length it declares: every
// message, of either cipher and any size, is told so.
TEST_F(EngineTest, TheCleanupKnowsTheEnginesMessages)
{
    for (const ContentCipherKind cipher :
         {ContentCipherKind::TripleDesCbc, ContentCipherKind::Aes256Cbc}) {
        // The sizes need different forms of the DER length: an empty content, one that fits the
        // short forms, and 70000, which takes three length octets.
        for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{70000}}) {
            SCOPED_TRACE(std::to_string(size) + " bytes");
            WriteFile(m_dir / "in", PatternBytes(size));
            EncryptOptions options;
            options.cipher = cipher;
            // From the second round on, the message of the round before is still at the
            // destination.
            options.replace = Replace::Always();
            ASSERT_TRUE(EncryptForSuite(m_dir / "in", m_dir / "out", options).ok());
            const std::string message = ReadFile(m_dir / "out");
            const std::string start = message.substr(0, kMessageStartBytes);
            // Only the start of the message is passed in, so the result has to come from the
            // lengths declared there; comparing it with the file's size shows that header and
            // content agree.
            EXPECT_EQ(OwnMessageLength(std::span(
                          reinterpret_cast<const unsigned char*>(start.data()), start.size())),
                      message.size());
        }
    }
}

// Each behaviour of the temporary file, with the unnamed file and with the
// named fallback that file systems without O_TMPFILE get.
class AtomicFileTest : public ::testing::TestWithParam<AtomicFile::Temporary> {
protected:
    // The parameter is what was asked for and file.unnamed() what was obtained. Where the file
    // system cannot make an unnamed file, the Unnamed run falls back and must then meet the
    // expectations for named ones.
    bool Unnamed(const AtomicFile& file) const
    {
        return GetParam() == AtomicFile::Temporary::Unnamed && file.unnamed();
    }
    // Writes text into the temporary and gives it the name.
    AtomicFile::Outcome Finish(AtomicFile& file, const std::string& text)
    {
        // The order matters: the bytes are written and synced before Commit gives them the name,
        // so the name does not lead to a file whose data is still missing from the disk.
        EXPECT_EQ(write(file.fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
        EXPECT_TRUE(file.Sync());
        return file.Commit();
    }
    TempDir m_dir;
};

TEST_P(AtomicFileTest, TemporaryIsInvisibleOrHiddenAndGoesUnlessCommitted)
{
    {
        // The inner block ends the object's life without a commit, so the listing after it shows
        // that the destructor removes the temporary.
        AtomicFile file(m_dir / "target", true, GetParam());
        ASSERT_EQ(file.Create(), AtomicFile::Outcome::Done);
        if (Unnamed(file)) {
            EXPECT_TRUE(ListFolder(m_dir.path()).empty());
            EXPECT_EQ(file.temporaryPath(), "");
        } else {
            EXPECT_FALSE(file.unnamed());
            const auto names = ListFolder(m_dir.path());
            ASSERT_EQ(names.size(), 1u);
            // Searching backwards from position 0 can match only there, so this asks whether the
            // name begins with the prefix. The prefix's leading dot is what hides the file.
            EXPECT_EQ(names[0].rfind(".parcelock-tmp-target.", 0), 0u) << names[0];
            // The temporary must be in the target's own folder, because a rename replaces a file
            // in one step only within a file system.
            EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), m_dir.path());
        }
    }
    EXPECT_TRUE(ListFolder(m_dir.path()).empty());
}

TEST_P(AtomicFileTest, CommitOutcomes)
{
    struct Row {
        const char* name;
        bool replace;
        const char* before;    // the target's bytes before Create; null: none
        const char* meanwhile; // written under the name after Create; null: nothing
        AtomicFile::Outcome created;
        AtomicFile::Outcome committed;
        const char* after; // the target's bytes at the end
    };
    using O = AtomicFile::Outcome;
    // replace is judged twice: Create refuses a name that is already taken, and Commit refuses one
    // taken since. The committed value counts only where Create gives Done, so the one in
    // ExistingIsKept is not used.
    const std::vector<Row> rows{
        {"NewName", true, nullptr, nullptr, O::Done, O::Done, "new"},
        {"NewNameWithoutReplacing", false, nullptr, nullptr, O::Done, O::Done, "new"},
        {"Replaces", true, "old", nullptr, O::Done, O::Done, "new"},
        {"ReplacesWhatAppeared", true, nullptr, "other", O::Done, O::Done, "new"},
        {"ExistingIsKept", false, "old", nullptr, O::Exists, O::Done, "old"},
        {"WhatAppearedIsKept", false, nullptr, "other", O::Done, O::Exists, "other"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string target = dir / "target";
        if (row.before != nullptr) {
            WriteFile(target, row.before);
        }
        {
            // The object is gone before the folder is listed, so a refused commit must have its
            // temporary cleared away by then.
            AtomicFile file(target, row.replace, GetParam());
            ASSERT_EQ(file.Create(), row.created);
            if (row.created == O::Done) {
                if (row.meanwhile != nullptr) {
                    // Written between Create and Commit, the window in which only the second check
                    // can notice it.
                    WriteFile(target, row.meanwhile);
                }
                EXPECT_EQ(Finish(file, "new"), row.committed);
            }
        }
        EXPECT_EQ(ReadFile(target), row.after);
        EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{"target"});
    }
}

// Replacing only the file the user agreed to: the same file is replaced;
// another one under the name, or none, is left as it is.
TEST_P(AtomicFileTest, ExpectedFileAloneIsReplaced)
{
    enum class Meanwhile { Nothing, Swap, Remove, Link };
    struct Row {
        const char* name;
        Meanwhile meanwhile; // after Create
        AtomicFile::Outcome committed;
        const char* after; // null: absent
    };
    using O = AtomicFile::Outcome;
    // What counts is the file that the name leads to, not the entry itself. A removed file gives
    // Changed as well: the user agreed to replace something, not to create a new file.
    const std::vector<Row> rows{
        {"SameFile", Meanwhile::Nothing, O::Done, "new"},
        {"SwappedMeanwhile", Meanwhile::Swap, O::Changed, "other"},
        {"RemovedMeanwhile", Meanwhile::Remove, O::Changed, nullptr},
        // A link to the agreed file still leads to it: replacing it is what was agreed.
        {"LinkToItMeanwhile", Meanwhile::Link, O::Done, "new"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string target = dir / "target";
        WriteFile(target, "old");
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        {
            AtomicFile file(
                target, AtomicFile::Replace::Expected,
                {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
                GetParam());
            ASSERT_EQ(file.Create(), O::Done);
            if (row.meanwhile == Meanwhile::Swap) {
                WriteFile(dir / "side", "other");
                fs::rename(dir / "side", target);
            } else if (row.meanwhile == Meanwhile::Remove) {
                fs::remove(target);
            } else if (row.meanwhile == Meanwhile::Link) {
                // The rename keeps the inode, so the agreed file lives on as "moved" and the link
                // put at its old name leads to it again.
                fs::rename(target, dir / "moved");
                fs::create_symlink("moved", target);
            }
            EXPECT_EQ(Finish(file, "new"), row.committed);
        }
        if (row.after != nullptr) {
            EXPECT_EQ(ReadFile(target), row.after);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        for (const std::string& name : ListFolder(dir.path())) {
            // The Link row rightly leaves "moved" in the folder, so only names with the
            // temporary's prefix are ruled out instead of comparing the whole list.
            EXPECT_NE(name.rfind(".parcelock-tmp-", 0), 0u) << name;
        }
    }
}

TEST_P(AtomicFileTest, AnotherFileThanTheExpectedOneIsRefusedBeforeAnyWork)
{
    TempDir dir;
    WriteFile(dir / "target", "old");
    WriteFile(dir / "agreed", "agreed to");
    struct stat info {};
    ASSERT_EQ(stat((dir / "agreed").c_str(), &info), 0);
    // One name holds a file other than the agreed one and the other holds none. Create must refuse
    // both, and the listing below shows that it did not make "absent" either.
    for (const char* name : {"target", "absent"}) {
        SCOPED_TRACE(name);
        AtomicFile file(
            dir / name, AtomicFile::Replace::Expected,
            {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            GetParam());
        EXPECT_EQ(file.Create(), AtomicFile::Outcome::Changed);
    }
    EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"agreed", "target"}));
    EXPECT_EQ(ReadFile(dir / "target"), "old");
}

TEST_P(AtomicFileTest, WhatStandsAtTheNameIsCheckedFirst)
{
    struct Row {
        const char* name;
        std::function<void(const std::string& target)> make;
        bool replace;
        AtomicFile::Outcome created;
    };
    using O = AtomicFile::Outcome;
    // All but the last row allow replacing and are refused for what the name leads to. The last is
    // refused because the link itself occupies the name, even though it leads nowhere.
    const std::vector<Row> rows{
        {"Folder", [](const std::string& t) { fs::create_directory(t); }, true, O::Directory},
        {"LinkToFolder",
         [](const std::string& t) {
             fs::create_directory(t + ".d");
             fs::create_symlink(t + ".d", t);
         },
         true, O::Directory},
        {"Fifo", [](const std::string& t) { mkfifo(t.c_str(), 0600); }, true, O::NotRegular},
        {"DanglingLinkKeptWithoutReplacing",
         [](const std::string& t) { fs::create_symlink(t + ".gone", t); }, false, O::Exists},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        row.make(dir / "target");
        // Taken after make, so that the folder behind the link belongs to what must stay
        // unchanged.
        const auto before = ListFolder(dir.path());
        {
            AtomicFile file(dir / "target", row.replace, GetParam());
            EXPECT_EQ(file.Create(), row.created);
        }
        EXPECT_EQ(ListFolder(dir.path()), before);
    }
}

TEST_P(AtomicFileTest, LongNamesStillGetATemporary)
{
    // 255 bytes is the longest name the usual Linux file systems take. A temporary's name built
    // from the whole target name plus a prefix would be too long, so it has to be shortened.
    const std::string target = m_dir / std::string(255, 'n');
    {
        AtomicFile file(target, true, GetParam());
        ASSERT_EQ(file.Create(), AtomicFile::Outcome::Done);
        // Taking the name after Create makes the commit replace something. Linux cannot link an
        // unnamed file over an existing name, so this tests the unnamed kind with a long name that
        // is taken as well.
        WriteFile(target, "old");
        EXPECT_EQ(Finish(file, "new"), AtomicFile::Outcome::Done);
    }
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ListFolder(m_dir.path()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileTest,
                         ::testing::Values(AtomicFile::Temporary::Unnamed,
                                           AtomicFile::Temporary::Named),
                         [](const ::testing::TestParamInfo<AtomicFile::Temporary>& param) {
                             return param.param == AtomicFile::Temporary::Unnamed ? "Unnamed"
                                                                                  : "Named";
                         });

TEST(AtomicFileUnnamedTest, UnnamedFileIsUsedWhereTheFileSystemHasIt)
{
    // The test folders live on a file system with O_TMPFILE (ext4, tmpfs, xfs, btrfs).
    TempDir dir;
    // No kind of temporary is given here, so this also shows what the default chooses.
    AtomicFile file(dir / "target", true);
    ASSERT_EQ(file.Create(), AtomicFile::Outcome::Done);
    // The tests with a parameter accept the fallback without complaint. This one fails if the
    // unnamed kind is not really in use, in which case their Unnamed runs would only repeat the
    // Named ones.
    EXPECT_TRUE(file.unnamed());
}

} // namespace
} // namespace parcelock::test
