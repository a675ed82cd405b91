// Runs onto removable media: vfat and exfat through the FUSE drivers a USB
// stick gets on Debian, on an image file. Names that differ only in letter
// case are one file there, so two sources x/A and y/a give one output; the
// batch must never replace an output it wrote itself. The file a --force
// batch replaces is still known after the kernel forgot it, and a refused
// run clears away what a killed one left.

#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"
#include "tests/engine/mounted_file_system.h"

namespace parcelock {
namespace {

using namespace test;

struct CaseCase {
    const char* name;
    FileSystemKind kind;
    bool force;
    const char* jobs;
};

void PrintTo(const CaseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaseInsensitiveMedia : public EncryptProgram, public testing::WithParamInterface<CaseCase> {};

TEST_P(CaseInsensitiveMedia, ABatchNeverReplacesAnOutputItWrote)
{
    const CaseCase& c = GetParam();
    if (const std::string why = MountedFileSystem::Unavailable(c.kind); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const MountedFileSystem stick(c.kind);
    const std::string out = stick / "out";
    fs::create_directory(out);
    const std::string in = Folder("in");
    fs::create_directories(in + "/x");
    fs::create_directories(in + "/y");
    const std::string upper = test::PatternBytes(300000, 1);
    const std::string lower = test::PatternBytes(200000, 2);
    WriteFile(in + "/x/A", upper);
    WriteFile(in + "/y/a", lower);

    std::vector<std::string> arguments{"--jobs",       c.jobs, "--cert", s_recipient.der,
                                       "--output-dir", out,    "x/A",    "y/a"};
    if (c.force) {
        arguments.insert(arguments.begin(), "--force");
    }
    const ProcessResult run = RunProgram(s_program, arguments, in);
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");

    // One of the two was written; the other failed on the name and left it.
    const Names outputs = ListFolder(out);
    ASSERT_EQ(outputs.size(), 1u) << run.err;
    const bool upperWon = outputs[0] == "A.encrypt";
    ASSERT_TRUE(upperWon || outputs[0] == "a.encrypt") << outputs[0];
    const std::string loser = upperWon ? "y/a" : "x/A";
    const std::string loserOutput = out + (upperWon ? "/a.encrypt" : "/A.encrypt");
    const std::string exists = c.force ? " already exists; it was not there when the batch began, "
                                         "so --force does not replace it\n"
                                       : " already exists; use --force to replace it\n";
    EXPECT_EQ(run.err, "parcelock-encrypt: " + loser + ": " + loserOutput + exists);
    ExpectDecryptsTo(out + "/" + outputs[0], upperWon ? upper : lower, s_recipient);
}

const CaseCase kCaseCases[] = {
    {"VfatOneAtATime", FileSystemKind::Vfat, false, "1"},
    {"VfatForcedOneAtATime", FileSystemKind::Vfat, true, "1"},
    {"VfatForcedBothAtOnce", FileSystemKind::Vfat, true, "2"},
    {"ExfatForcedOneAtATime", FileSystemKind::Exfat, true, "1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CaseInsensitiveMedia, testing::ValuesIn(kCaseCases),
                         [](const testing::TestParamInfo<CaseCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

class StickProgram : public EncryptProgram, public testing::WithParamInterface<FileSystemKind> {
protected:
    void SetUp() override
    {
        if (const std::string why = MountedFileSystem::Unavailable(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        m_stick = std::make_unique<MountedFileSystem>(GetParam());
        m_in = Folder("in");
        m_plain = test::PatternBytes(std::size_t{3} << 20, 5); // several chunks: a mid-run stop
        WriteFile(m_in + "/big", m_plain);
    }

    Names Temporaries() const
    {
        Names found;
        for (const std::string& name : ListFolder(m_stick->root())) {
            if (name.rfind(".parcelock-tmp-", 0) == 0) {
                found.push_back(name);
            }
        }
        return found;
    }

    std::unique_ptr<MountedFileSystem> m_stick;
    std::string m_in;
    std::string m_plain;
};

// exfat-fuse and fusefat give a file a new inode number once the kernel
// forgets it. A --force batch holds the output that was there at its start
// open, so it still knows that file at the commit.
TEST_P(StickProgram, ForcedBatchKnowsTheFormerOutputAfterTheKernelForgetsIt)
{
    const std::string target = *m_stick / "big.encrypt";
    WriteFile(target, "older output");
    ChildProcess child(s_probe,
                       {"mid-run", std::to_string(SIGSTOP), "--force", "--cert", s_recipient.der,
                        "--output-dir", m_stick->root().string(), "big"},
                       m_in);
    ASSERT_TRUE(child.WaitUntilStopped()) << "the batch did not stop mid-way";
    if (const std::string why = ForgetUnusedFiles(); !why.empty()) {
        child.Signal(SIGCONT);
        GTEST_SKIP() << why;
    }
    child.Signal(SIGCONT);
    const ProcessResult run = child.Wait();
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectDecryptsTo(target, m_plain, s_recipient);
    EXPECT_EQ(Temporaries(), Names{});
}

// A run killed mid-way leaves its temporary on the stick; the next run into
// that folder clears it away even when it is refused, alone or in a batch.
TEST_P(StickProgram, ARefusedRunClearsWhatAKilledRunLeft)
{
    struct Row {
        const char* name;
        bool batch;
    };
    for (const Row row : {Row{"Alone", false}, Row{"InABatch", true}}) {
        SCOPED_TRACE(row.name);
        ChildProcess killed(s_probe,
                            {"mid-run", std::to_string(SIGKILL), "--cert", s_recipient.der, "big",
                             *m_stick / "big.encrypt"},
                            m_in);
        const ProcessResult died = killed.Wait();
        ASSERT_EQ(died.status, 128 + SIGKILL) << died.err;
        ASSERT_EQ(Temporaries().size(), 1u);

        const std::string kept = *m_stick / "big.encrypt";
        WriteFile(kept, "a file of the user's");
        const std::vector<std::string> arguments =
            row.batch ? std::vector<std::string>{"--cert", s_recipient.der, "--output-dir",
                                                 m_stick->root().string(), "big"}
                      : std::vector<std::string>{"--cert", s_recipient.der, "big", kept};
        const ProcessResult refused = RunProgram(s_program, arguments, m_in);
        ASSERT_FALSE(refused.hung);
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
        EXPECT_EQ(ListFolder(m_stick->root()), Names{"big.encrypt"});
        EXPECT_EQ(ReadFile(kept), "a file of the user's");
        fs::remove(kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Sticks, StickProgram,
                         testing::Values(FileSystemKind::Exfat, FileSystemKind::Vfat),
                         [](const testing::TestParamInfo<FileSystemKind>& param) {
                             return std::string(FileSystemName(param.param));
                         });

} // namespace
} // namespace parcelock
