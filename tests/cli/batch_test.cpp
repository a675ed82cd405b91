// The batch form of parcelock-encrypt: many sources into one folder, a failure
// named and the rest done, the certificate settled once, names that would
// collide refused, and a cancel that leaves nothing behind.

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

class BatchProgram : public EncryptProgram {
protected:
    void SetUp() override
    {
        m_in = Folder("in");
        m_out = Folder("out");
    }
    // A source in the input folder with its bytes.
    std::string Source(const std::string& name, std::size_t size, unsigned seed)
    {
        const std::string path = m_in + "/" + name;
        m_plain[name] = test::PatternBytes(size, seed);
        WriteFile(path, m_plain[name]);
        return path;
    }
    void ExpectOutputOf(const std::string& name, const TestCertificate& recipient)
    {
        SCOPED_TRACE(name);
        ExpectDecryptsTo(m_out + "/" + name + ".encrypt", m_plain.at(name), recipient);
    }

    std::string m_in;
    std::string m_out;
    std::map<std::string, std::string> m_plain;
};

TEST_F(BatchProgram, EncryptsEachSourceIntoTheFolder)
{
    struct Case {
        const char* jobs; // empty: the default
        std::size_t files;
    };
    for (const Case& c : {Case{"", 3}, Case{"1", 4}, Case{"2", 5}, Case{"8", 2}}) {
        SCOPED_TRACE(std::string("jobs ") + c.jobs);
        fs::remove_all(m_out);
        fs::create_directory(m_out);
        std::vector<std::string> arguments{"--cert", s_recipient.der, "--output-dir", m_out};
        if (*c.jobs != '\0') {
            arguments.insert(arguments.end(), {"--jobs", c.jobs});
        }
        Names expected;
        for (std::size_t i = 0; i < c.files; ++i) {
            const std::string name = "file" + std::to_string(i) + ".txt";
            // Sizes around the cipher's block and the engine's chunks, and empty.
            const std::size_t size = i == 0 ? 0 : (std::size_t{1} << (4 * i)) + i;
            arguments.push_back(Source(name, size, static_cast<unsigned>(i + 1)));
            expected.push_back(name + ".encrypt");
        }
        const ProcessResult run = RunProgram(s_program, arguments, m_in);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(ListFolder(m_out), expected);
        for (std::size_t i = 0; i < c.files; ++i) {
            ExpectOutputOf("file" + std::to_string(i) + ".txt", s_recipient);
        }
    }
}

// Each file gets its own content key: equal sources give different messages.
TEST_F(BatchProgram, EachFileHasItsOwnKey)
{
    const std::string bytes = test::PatternBytes(4096, 2);
    WriteFile(m_in + "/a", bytes);
    WriteFile(m_in + "/b", bytes);
    const ProcessResult run =
        RunProgram(s_program, {"--cert", s_recipient.der, "--output-dir", m_out, "a", "b"}, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(ReadFile(m_out + "/a.encrypt"), ReadFile(m_out + "/b.encrypt"));
}

TEST_F(BatchProgram, AFailedFileIsNamedAndTheOthersAreDone)
{
    const std::string first = Source("first.bin", 300000, 3);
    const std::string third = Source("third.bin", 70000, 4);
    const std::string missing = m_in + "/missing.bin";
    WriteFile(m_out + "/taken.bin.encrypt", "older output");
    const std::string taken = Source("taken.bin", 10, 5);

    const ProcessResult run = RunProgram(s_program,
                                         {"--jobs", "2", "--cert", s_recipient.der, "--output-dir",
                                          m_out, first, missing, taken, third},
                                         m_in);
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The workers finish in any order, so each line is looked for on its own.
    const std::string missingLine = "parcelock-encrypt: " + missing +
                                    ": Error opening source file " + missing + ". " +
                                    SystemText(ENOENT) + "\n";
    const std::string takenLine = "parcelock-encrypt: " + taken + ": " + m_out +
                                  "/taken.bin.encrypt already exists; use --force to replace it\n";
    EXPECT_NE(run.err.find(missingLine), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(takenLine), std::string::npos) << run.err;
    EXPECT_EQ(run.err.size(), missingLine.size() + takenLine.size()) << run.err;

    EXPECT_EQ(ListFolder(m_out),
              (Names{"first.bin.encrypt", "taken.bin.encrypt", "third.bin.encrypt"}));
    EXPECT_EQ(ReadFile(m_out + "/taken.bin.encrypt"), "older output");
    ExpectOutputOf("first.bin", s_recipient);
    ExpectOutputOf("third.bin", s_recipient);

    // With --force the older output is replaced.
    const ProcessResult forced = RunProgram(
        s_program, {"--force", "--cert", s_recipient.der, "--output-dir", m_out, taken}, m_in);
    EXPECT_EQ(forced.status, 0) << forced.err;
    ExpectOutputOf("taken.bin", s_recipient);
}

// An output name taken while the batch works is kept; only that file fails.
TEST_F(BatchProgram, OutputCreatedMidRunIsKept)
{
    const std::string big = Source("big.bin", std::size_t{3} << 20, 6);
    const std::string small = Source("small.bin", 1000, 7);
    // Only the big file has a chunk short of its end: the batch stops there.
    ChildProcess child(s_probe,
                       {"mid-run", std::to_string(SIGSTOP), "--jobs", "2", "--cert",
                        s_recipient.der, "--output-dir", m_out, big, small},
                       m_in);
    ASSERT_TRUE(child.WaitUntilStopped()) << "the batch did not stop mid-way";
    const std::string taken = m_out + "/big.bin.encrypt";
    WriteFile(taken, "arrived meanwhile");
    child.Signal(SIGCONT);
    const ProcessResult run = child.Wait();

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "parcelock-encrypt: " + big + ": " + taken +
                           " already exists; use --force to replace it\n");
    EXPECT_EQ(ListFolder(m_out), (Names{"big.bin.encrypt", "small.bin.encrypt"}));
    EXPECT_TRUE(ReadFile(taken) == "arrived meanwhile") << "the file that arrived was replaced";
    ExpectOutputOf("small.bin", s_recipient);
}

// A certificate that cannot be used fails the batch once, before any file.
TEST_F(BatchProgram, ABadCertificateFailsTheWholeBatchOnce)
{
    const std::string a = Source("a.txt", 100, 1);
    const std::string b = Source("b.txt", 200, 2);
    const std::string folder = Folder("certificates");
    WriteFile(folder + "/junk.cer", "not a certificate");
    test::MakeCertificate(folder, "one");
    test::MakeCertificate(folder, "two");

    struct Case {
        const char* name;
        std::vector<std::string> certificate; // the --cert option, when any
        const char* workingDirectory;         // for discovery
        std::string message;
    };
    const Case cases[] = {
        {"missing",
         {"--cert", "/no/such/recipient.cer"},
         "in",
         "Error opening certificate file /no/such/recipient.cer. " + SystemText(ENOENT) + "\n"},
        {"none discovered",
         {},
         "in",
         "Error opening certificate file. No certificate found in working directory.\n"},
        {"two discovered",
         {},
         "certificates",
         "Error opening certificate file. Multiple certificates found in working directory.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = c.certificate;
        arguments.insert(arguments.end(), {"--output-dir", m_out, a, b});
        const ProcessResult run =
            RunProgram(s_program, arguments, (m_work.path() / c.workingDirectory).string());
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "parcelock-encrypt: " + c.message);
        EXPECT_EQ(ListFolder(m_out), Names{});
    }

    const ProcessResult junk =
        RunProgram(s_program, {"--cert", folder + "/junk.cer", "--output-dir", m_out, a, b}, m_in);
    EXPECT_EQ(junk.status, 1);
    EXPECT_EQ(junk.err.rfind("parcelock-encrypt: Error in CertCreateCertificateContext. ", 0), 0u)
        << junk.err;
    EXPECT_EQ(junk.err.find('\n'), junk.err.size() - 1) << "more than one line: " << junk.err;
    EXPECT_EQ(ListFolder(m_out), Names{});
}

// Discovery looks in the working folder once, and every file uses what it found.
TEST_F(BatchProgram, DiscoversTheCertificateInTheWorkingFolder)
{
    TestCertificate local = test::MakeCertificate(m_in, "local");
    const std::string a = Source("a.txt", 1000, 1);
    const std::string b = Source("b.txt", 2000, 2);
    fs::rename(local.der, m_in + "/local.CER"); // the extension in any letter case
    local.der = m_in + "/local.CER";

    const ProcessResult run =
        RunProgram(s_program, {"--output-dir", m_out, "a.txt", "b.txt"}, m_in);
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectOutputOf("a.txt", local);
    ExpectOutputOf("b.txt", local);
}

TEST_F(BatchProgram, SourcesWithOneNameAreRefusedBeforeAnyWork)
{
    fs::create_directories(m_in + "/x");
    fs::create_directories(m_in + "/y");
    WriteFile(m_in + "/x/report.csv", "one");
    WriteFile(m_in + "/y/report.csv", "two");
    WriteFile(m_in + "/first.txt", "first");

    const ProcessResult run = RunProgram(s_program,
                                         {"--cert", s_recipient.der, "--output-dir", m_out,
                                          "first.txt", "x/report.csv", "y/report.csv"},
                                         m_in);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "parcelock-encrypt: SOURCE x/report.csv and y/report.csv would both write "
              "report.csv.encrypt\nTry 'parcelock-encrypt --help' for more information.\n");
    EXPECT_EQ(ListFolder(m_out), Names{});
}

// SIGINT while files are in flight: every file stops, none is started after,
// and nothing is left in the folder.
TEST_F(BatchProgram, InterruptCancelsEveryFileAndLeavesNothing)
{
    // The interrupt comes once a file's first chunk is written.
    std::vector<std::string> arguments{"mid-run", std::to_string(SIGINT), "--jobs",       "2",
                                       "--cert",  s_recipient.der,        "--output-dir", m_out};
    for (int i = 0; i < 4; ++i) {
        arguments.push_back(
            Source("big" + std::to_string(i), std::size_t{8} << 20, static_cast<unsigned>(i + 1)));
    }
    // The probe keeps its history beside itself.
    const std::string history = (s_shared->path() / "probe").string();
    const std::size_t before = ReadLatestHistoryLines(history, 100).size();
    const ProcessResult run = RunProgram(s_probe, arguments, m_in);

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 130) << run.err;
    EXPECT_EQ(run.err, std::string("parcelock-encrypt: ") + kCancelledMessage);
    EXPECT_EQ(ListFolder(m_out), Names{}) << "an output or temporary was left";
    // Every file is recorded as stopped, begun or not.
    const std::vector<std::string> lines = ReadLatestHistoryLines(history, 100);
    ASSERT_EQ(lines.size(), before + 4);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(SplitHistoryLine(lines[i])[history_column::kResult], "avbrutt") << lines[i];
    }
}

} // namespace
} // namespace parcelock
