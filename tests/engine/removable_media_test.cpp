// Runs on real removable-media file systems (exfat and vfat through FUSE, as
// USB sticks are mounted) and on a tmpfs: no O_TMPFILE, no hard links, no
// RENAME_NOREPLACE and (vfat) no fchmod there, yet the same guarantees hold.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/agreed_target.h"
#include "base/atomic_file.h"
#include "base/file_io.h"
#include "base/temporary_files.h"
#include "test_points.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/mounted_file_system.h"
#include "tests/engine/run_process.h"

namespace parcelock::test {
namespace {

const char kExistsMessage[] = "The destination file exists and was not replaced.\n";

bool IsTemporary(const std::string& name)
{
    return name.rfind(kTemporaryPrefix, 0) == 0;
}

std::vector<std::string> Temporaries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(folder)) {
        if (IsTemporary(name)) {
            found.push_back(name);
        }
    }
    return found;
}

class RemovableMediaTest : public EngineTest, public ::testing::WithParamInterface<FileSystemKind> {
protected:
    void SetUp() override
    {
        if (const std::string reason = MountedFileSystem::Unavailable(GetParam());
            !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        m_fs = std::make_unique<MountedFileSystem>(GetParam());
        WriteFile(*m_fs / "in", m_plain);
    }
    void TearDown() override
    {
        m_fs.reset();
        EngineTest::TearDown();
    }

    EncryptResult Run(const std::string& target, Replace replace,
                      const ProgressCallback& progress = {}, const std::string& source = "in")
    {
        EncryptOptions options;
        options.replace = replace;
        options.progress = progress;
        return EncryptWith(*m_fs / source, target, Recipient().der, "", options);
    }

    void ExpectDecrypts(const std::string& target)
    {
        const Decrypted back = DecryptWithOpenSsl(target, Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_TRUE(back.bytes == m_plain);
    }

    const std::string m_plain = PatternBytes(100000);
    std::unique_ptr<MountedFileSystem> m_fs;
};

// fchmod fails on vfat and the no-replace calls on both FUSE file systems:
// none of that may stop a run, with or without replacing.
TEST_P(RemovableMediaTest, RunsWithAndWithoutReplacing)
{
    struct Row {
        const char* name;
        const char* former; // the target's bytes before; null: none
        Replace replace;
        Status status;
    };
    const std::vector<Row> rows{
        {"NewWithoutReplacing", nullptr, Replace::Never(), Status::Ok},
        {"NewReplacing", nullptr, Replace::Always(), Status::Ok},
        {"FormerReplaced", "former bytes", Replace::Always(), Status::Ok},
        {"FormerKept", "former bytes", Replace::Never(), Status::TargetExists},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / (std::string(row.name) + ".encrypt");
        if (row.former != nullptr) {
            WriteFile(target, row.former);
        }
        const EncryptResult result = Run(target, row.replace);
        EXPECT_EQ(result.status, row.status) << result.message;
        if (result.ok()) {
            ExpectDecrypts(target);
        } else {
            EXPECT_EQ(result.message, kExistsMessage);
            EXPECT_EQ(ReadFile(target), row.former);
        }
        EXPECT_EQ(Temporaries(m_fs->root()), std::vector<std::string>{});
    }
}

// A name the file system cannot take is refused before the target is made,
// as the commit would refuse it, whatever the temporary's name. exfat counts
// up to 255 characters, not bytes; vfat through FUSE takes 255 bytes.
TEST_P(RemovableMediaTest, OverLongNameIsRefusedBeforeAnyWork)
{
    struct Row {
        const char* name;
        std::string targetName;
        bool fits;
    };
    const bool exfat = GetParam() == FileSystemKind::Exfat;
    std::string twoByteLetters;
    for (int i = 0; i < 200; ++i) {
        twoByteLetters += "\xC3\xA6"; // æ
    }
    const std::vector<Row> rows{
        {"255Bytes", std::string(255, 'n'), true},
        {"256Bytes", std::string(256, 'n'), false},
        {"200LettersIn400Bytes", twoByteLetters, exfat},
    };
    static bool s_created = false;
    test_point::afterDestinationCreated = [] { s_created = true; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        s_created = false;
        const auto before = ListFolder(m_fs->root());
        const std::string target = *m_fs / row.targetName;
        const EncryptResult result = Run(target, Replace::Never());
        if (row.fits) {
            EXPECT_TRUE(result.ok()) << result.message;
            // Decrypted under a short name: the helper writes beside it.
            const std::string shorter = *m_fs / "fits.encrypt";
            fs::rename(target, shorter);
            ExpectDecrypts(shorter);
            fs::remove(shorter);
        } else {
            EXPECT_EQ(result.status, Status::WriteFailed) << StatusName(result.status);
            EXPECT_EQ(result.systemError, ENAMETOOLONG);
            EXPECT_EQ(result.message, "Error writing data to file. " + SystemText(ENAMETOOLONG) +
                                          ". Could not write the encrypted data to the "
                                          "destination file.\n");
            EXPECT_FALSE(s_created) << "the target was made before the name was checked";
        }
        EXPECT_EQ(ListFolder(m_fs->root()), before);
    }
    test_point::afterDestinationCreated = nullptr;
}

TEST_P(RemovableMediaTest, NameTakenMeanwhileIsKeptWithoutReplacing)
{
    const std::string target = *m_fs / "out.encrypt";
    // Large enough for a progress report before the commit; a new file, as
    // fusefat cannot rewrite one.
    WriteFile(*m_fs / "large", PatternBytes(3 << 20));
    const ProgressCallback takeTheName = [&](std::uint64_t, std::uint64_t) {
        if (!fs::exists(target)) {
            WriteFile(target, "appeared meanwhile");
        }
    };
    const EncryptResult result = Run(target, Replace::Never(), takeTheName, "large");
    EXPECT_EQ(result.status, Status::TargetExists) << result.message;
    EXPECT_EQ(result.message, kExistsMessage);
    EXPECT_EQ(ReadFile(target), "appeared meanwhile");
    EXPECT_EQ(ListFolder(m_fs->root()), (std::vector<std::string>{"in", "large", "out.encrypt"}));
}

void Swap(const std::string& target, const std::string& text)
{
    WriteFile(target + ".side", text);
    fs::rename(target + ".side", target);
}

// Reads the helper's lines up to one that starts with a prefix of
// moments; that line, or empty when the helper ended first.
std::string LineAt(RunProcess& run, const std::vector<std::string>& moments)
{
    for (std::string line = run.NextLine(); !line.empty(); line = run.NextLine()) {
        for (const std::string& moment : moments) {
            if (line.rfind(moment, 0) == 0) {
                return line;
            }
        }
    }
    return {};
}

// A killed run leaves its named temporary (no O_TMPFILE on removable media);
// the next run into the folder removes it, and only it, even a run that is
// refused.
TEST_P(RemovableMediaTest, KilledRunsTemporaryGoesWithTheNextRun)
{
    struct Row {
        const char* name;
        const char* next; // the next run's target
        Status status;
    };
    const std::vector<Row> rows{
        {"NextRunWrites", "out.encrypt", Status::Ok},
        {"NextRunIsRefused", "keep.txt", Status::TargetExists},
    };
    const std::string source = m_dir / "big";
    WriteFile(source, "sparse");
    fs::resize_file(source, std::uint64_t{3} << 20); // several chunks, held at the first report
    WriteFile(*m_fs / "keep.txt", "a file of the user's");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            const HangGuard guard("killed run", 300);
            RunProcess run(source, *m_fs / "big.encrypt", Recipient().der, Hold::AtFirstReport);
            ASSERT_NE(LineAt(run, {"progress"}), "")
                << "the run ended before its first progress report";
            run.Kill();
        }
        const std::size_t left = Temporaries(m_fs->root()).size();
        EXPECT_EQ(left, GetParam() == FileSystemKind::Tmpfs ? 0u : 1u);

        const EncryptResult result = Run(*m_fs / row.next, Replace::Never());
        EXPECT_EQ(result.status, row.status) << result.message;
        std::vector<std::string> expected{"in", "keep.txt"};
        if (result.ok()) {
            expected.emplace_back(row.next);
            ExpectDecrypts(*m_fs / row.next);
        }
        EXPECT_EQ(ListFolder(m_fs->root()), expected);
        EXPECT_EQ(ReadFile(*m_fs / "keep.txt"), "a file of the user's");
        fs::remove(*m_fs / "out.encrypt");
    }
}

// A kill between the placeholder and the rename (exfat, vfat) leaves an empty
// file under the target's name and the complete message beside it. The next
// run into the folder, refused or not, finishes that commit; it never removes
// the message.
TEST_P(RemovableMediaTest, ACommitCutShortByAKillIsFinished)
{
    struct Row {
        const char* name;
        const char* next; // the next run's target
        Status status;
    };
    const std::vector<Row> rows{
        {"ByARunIntoAnotherName", "other.encrypt", Status::Ok},
        {"ByARunRefusedAtThatName", "out.encrypt", Status::TargetExists},
    };
    const bool placeholders = GetParam() != FileSystemKind::Tmpfs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / "out.encrypt";
        {
            const HangGuard guard("killed commit", 300);
            RunProcess run(*m_fs / "in", target, Recipient().der, Hold::AtPlaceholder,
                           Replacing::Never);
            const std::string line = LineAt(run, {"held", "result"});
            EXPECT_EQ(line, placeholders ? "held placeholder" : "result ok ");
            run.Kill();
        }
        if (placeholders) {
            EXPECT_EQ(ReadFile(target), "");
            EXPECT_EQ(Temporaries(m_fs->root()).size(), 1u);
        }
        const EncryptResult result = Run(*m_fs / row.next, Replace::Never());
        EXPECT_EQ(result.status, row.status) << result.message;
        ExpectDecrypts(target);
        std::vector<std::string> names{"in", "out.encrypt"};
        if (result.ok()) {
            names.insert(names.begin() + 1, row.next);
        }
        EXPECT_EQ(ListFolder(m_fs->root()), names);
        fs::remove(target);
        fs::remove(*m_fs / "other.encrypt");
    }
}

// A kill between the exchange of an agreed replacement and its check leaves
// the file that came out of the name under a temporary name (only where the
// kernel exchanges names: tmpfs here). The next run puts it back; it never
// removes another program's file.
TEST_P(RemovableMediaTest, AnExchangeCutShortByAKillIsUndone)
{
    struct Row {
        const char* name;
        Replacing replacing;
        const char* after; // the target's bytes at the end; null: the new message
    };
    const bool exchanges = GetParam() == FileSystemKind::Tmpfs;
    const std::vector<Row> rows{
        // The run was killed before its commit was done: the agreed file is
        // back where names are exchanged, else the commit was done.
        {"AgreedFileCameOut", Replacing::Agreed, exchanges ? "agreed to" : nullptr},
        {"AnotherProgramsFileCameOut", Replacing::AgreedSwapped, "another program's file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / "out.encrypt";
        WriteFile(target, "agreed to");
        {
            const HangGuard guard("killed exchange", 300);
            RunProcess run(*m_fs / "in", target, Recipient().der, Hold::AfterExchange,
                           row.replacing);
            const std::string line = LineAt(run, {"held", "result"});
            EXPECT_EQ(line.rfind(exchanges ? "held exchanged" : "result", 0), 0u) << line;
            run.Kill();
        }
        const EncryptResult result = Run(*m_fs / "other.encrypt", Replace::Never());
        EXPECT_TRUE(result.ok()) << result.message;
        if (row.after != nullptr) {
            EXPECT_EQ(ReadFile(target), row.after);
        } else {
            ExpectDecrypts(target);
        }
        EXPECT_EQ(ListFolder(m_fs->root()),
                  (std::vector<std::string>{"in", "other.encrypt", "out.encrypt"}));
        fs::remove(target);
        fs::remove(*m_fs / "other.encrypt");
    }
}

// exfat-fuse and fusefat give a file that the kernel forgot a new inode
// number. The file agreed to, held open from the moment it was agreed to, is
// still known at the commit; another one under its name still is not.
TEST_P(RemovableMediaTest, TheAgreedFileIsKnownAfterTheKernelForgetsIt)
{
    struct Row {
        const char* name;
        bool swapped; // another file takes the name after the agreement
        Status status;
    };
    const std::vector<Row> rows{
        {"Unchanged", false, Status::Ok},
        {"Swapped", true, Status::TargetChanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / (std::string(row.name) + ".encrypt");
        WriteFile(target, "agreed to");
        const AgreedTarget agreed(target);
        ASSERT_TRUE(agreed.held());
        if (row.swapped) {
            Swap(target, "swapped in");
        }
        if (const std::string why = ForgetUnusedFiles(); !why.empty()) {
            GTEST_SKIP() << why;
        }
        EncryptOptions options;
        options.replace = Replace::Only(agreed.id());
        const EncryptResult result =
            EncryptWith(*m_fs / "in", target, Recipient().der, "", options);
        EXPECT_EQ(result.status, row.status) << result.message;
        if (result.ok()) {
            ExpectDecrypts(target);
        } else {
            EXPECT_EQ(ReadFile(target), "swapped in");
        }
        EXPECT_EQ(Temporaries(m_fs->root()), std::vector<std::string>{});
    }
}

// A temporary that a live writer holds is never taken for a stale one.
TEST_P(RemovableMediaTest, ATemporaryInUseIsLeftAlone)
{
    AtomicFile first(*m_fs / "first", false, AtomicFile::Temporary::Named);
    ASSERT_EQ(first.Create(), AtomicFile::Outcome::Done);
    AtomicFile second(*m_fs / "second", false, AtomicFile::Temporary::Named);
    ASSERT_EQ(second.Create(), AtomicFile::Outcome::Done);
    EXPECT_EQ(Temporaries(m_fs->root()).size(), 2u);
    ASSERT_EQ(write(first.fd(), "one", 3), 3);
    EXPECT_EQ(first.Commit(), AtomicFile::Outcome::Done);
    EXPECT_EQ(ReadFile(*m_fs / "first"), "one");
}

// What a test does at one of the commit's seams, for the seam's plain function pointer.
std::function<void(const std::string& destination)> g_atSeam;

void AtSeam(const std::string& destination)
{
    if (g_atSeam) {
        g_atSeam(destination);
    }
}

// Installs a seam action for one scope.
class SeamAction {
public:
    SeamAction(void (*&seam)(const std::string&), std::function<void(const std::string&)> action)
        : m_seam(seam)
    {
        g_atSeam = std::move(action);
        m_seam = AtSeam;
    }
    ~SeamAction()
    {
        m_seam = nullptr;
        g_atSeam = nullptr;
    }
    SeamAction(const SeamAction&) = delete;
    SeamAction& operator=(const SeamAction&) = delete;

private:
    void (*&m_seam)(const std::string&);
};

// Where the kernel cannot commit without replacing (exfat, vfat), an
// exclusive placeholder takes the name; it is replaced only while it is still
// this run's, and removed when the commit fails. tmpfs needs none.
TEST_P(RemovableMediaTest, PlaceholderIsReplacedOnlyWhileItIsOurs)
{
    enum class Meanwhile { Nothing, SwapPlaceholder, RemoveTemporary };
    struct Row {
        const char* name;
        Meanwhile meanwhile; // at the placeholder
        AtomicFile::Outcome committed;
        const char* after; // the target's bytes at the end; null: absent
    };
    const std::vector<Row> rows{
        {"Committed", Meanwhile::Nothing, AtomicFile::Outcome::Done, "new"},
        {"PlaceholderSwapped", Meanwhile::SwapPlaceholder, AtomicFile::Outcome::Exists,
         "someone else's"},
        {"RenameFails", Meanwhile::RemoveTemporary, AtomicFile::Outcome::Failed, nullptr},
    };
    const bool placeholders = GetParam() != FileSystemKind::Tmpfs;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / row.name;
        {
            AtomicFile file(target, false, AtomicFile::Temporary::Named);
            ASSERT_EQ(file.Create(), AtomicFile::Outcome::Done);
            ASSERT_EQ(write(file.fd(), "new", 3), 3);
            const std::string temporary = file.temporaryPath();
            int reached = 0;
            const SeamAction action(test_point::afterPlaceholder,
                                    [&](const std::string& destination) {
                                        ++reached;
                                        if (row.meanwhile == Meanwhile::SwapPlaceholder) {
                                            Swap(destination, "someone else's");
                                        } else if (row.meanwhile == Meanwhile::RemoveTemporary) {
                                            fs::remove(temporary);
                                        }
                                    });
            EXPECT_EQ(file.Commit(), placeholders ? row.committed : AtomicFile::Outcome::Done);
            EXPECT_EQ(reached, placeholders ? 1 : 0);
        }
        const char* after = placeholders ? row.after : "new";
        if (after != nullptr) {
            EXPECT_EQ(ReadFile(target), after);
        } else {
            EXPECT_FALSE(fs::exists(target));
        }
        EXPECT_EQ(Temporaries(m_fs->root()), std::vector<std::string>{});
    }
}

// Only the file the user agreed to replace is replaced: on tmpfs the names
// are exchanged and checked, on removable media checked just before the rename.
TEST_P(RemovableMediaTest, OnlyTheExpectedFileIsReplaced)
{
    enum class Meanwhile { Nothing, SwapBeforeCreate, SwapBeforeCommit, SwapAtTheCommit };
    struct Row {
        const char* name;
        Meanwhile meanwhile;
        AtomicFile::Outcome created;
        AtomicFile::Outcome committed;
        const char* after;
    };
    using O = AtomicFile::Outcome;
    const std::vector<Row> rows{
        {"SameFile", Meanwhile::Nothing, O::Done, O::Done, "new"},
        {"SwappedBeforeTheRun", Meanwhile::SwapBeforeCreate, O::Changed, O::Changed, "swapped in"},
        {"SwappedDuringTheRun", Meanwhile::SwapBeforeCommit, O::Done, O::Changed, "swapped in"},
        {"SwappedAtTheCommit", Meanwhile::SwapAtTheCommit, O::Done, O::Changed, "swapped in"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string target = *m_fs / row.name;
        WriteFile(target, "agreed to");
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        if (row.meanwhile == Meanwhile::SwapBeforeCreate) {
            Swap(target, "swapped in");
        }
        {
            AtomicFile file(
                target, AtomicFile::Replace::Expected,
                {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
            ASSERT_EQ(file.Create(), row.created);
            if (row.created == O::Done) {
                ASSERT_EQ(write(file.fd(), "new", 3), 3);
                if (row.meanwhile == Meanwhile::SwapBeforeCommit) {
                    Swap(target, "swapped in");
                }
                const SeamAction action(test_point::beforeReplacingExpected,
                                        [&](const std::string& destination) {
                                            if (row.meanwhile == Meanwhile::SwapAtTheCommit) {
                                                Swap(destination, "swapped in");
                                            }
                                        });
                EXPECT_EQ(file.Commit(), row.committed);
            }
        }
        EXPECT_EQ(ReadFile(target), row.after);
        EXPECT_EQ(Temporaries(m_fs->root()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RemovableMediaTest,
                         ::testing::Values(FileSystemKind::Tmpfs, FileSystemKind::Exfat,
                                           FileSystemKind::Vfat),
                         [](const ::testing::TestParamInfo<FileSystemKind>& param) {
                             return FileSystemName(param.param);
                         });

} // namespace
} // namespace parcelock::test
