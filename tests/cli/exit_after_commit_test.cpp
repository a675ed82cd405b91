// Once a run has committed, a signal can no longer turn its success into a
// failure, in either form; before the commit a signal still leaves nothing.
// The probe build sends the signal to itself at a chosen point, so the moment
// is exact.

#include <csignal>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

struct CommitCase {
    const char* name;
    const char* point; // after-encrypt or before-exit
    int signalNumber;
    bool batch;
    std::size_t files; // sources a.bin, b.bin, ...; one in the one-file form
    int status;
    std::size_t outputsDone; // the first ones, complete; the rest never written
};

void PrintTo(const CommitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExitAfterCommit : public EncryptProgram, public testing::WithParamInterface<CommitCase> {};

TEST_P(ExitAfterCommit, TheExitStatusAgreesWithTheDisk)
{
    const CommitCase& c = GetParam();
    const std::string in = Folder("in");
    const std::string out = Folder("out");
    std::vector<std::string> arguments{c.point, std::to_string(c.signalNumber), "--cert",
                                       s_recipient.der};
    if (c.batch) {
        arguments.insert(arguments.end(), {"--jobs", "1", "--output-dir", out});
    }
    std::vector<std::string> plains;
    Names outputs;
    for (std::size_t i = 0; i < c.files; ++i) {
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".bin";
        plains.push_back(test::PatternBytes(100000 + i, static_cast<unsigned>(i + 3)));
        WriteFile(in + "/" + name, plains.back());
        arguments.push_back(in + "/" + name);
        outputs.push_back(c.batch ? name + ".encrypt" : "target.encrypt");
    }
    if (!c.batch) {
        arguments.push_back(out + "/target.encrypt");
    }

    const ProcessResult run = RunProgram(s_probe, arguments, in);
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.status == 0 ? "" : std::string("parcelock-encrypt: ") + kCancelledMessage);
    const Names done(outputs.begin(), outputs.begin() + static_cast<long>(c.outputsDone));
    ASSERT_EQ(ListFolder(out), done) << "an output is missing, or a cancelled one was left";
    for (std::size_t i = 0; i < c.outputsDone; ++i) {
        ExpectDecryptsTo(out + "/" + outputs[i], plains[i], s_recipient);
    }
}

const CommitCase kCommitCases[] = {
    {"OneFileSignalAfterCommit", "after-encrypt", SIGTERM, false, 1, 0, 1},
    {"OneFileSignalAtExit", "before-exit", SIGTERM, false, 1, 0, 1},
    {"OneFileHangUpAtExit", "before-exit", SIGHUP, false, 1, 0, 1},
    {"BatchSignalAfterTheLastCommit", "after-encrypt", SIGINT, true, 1, 0, 1},
    {"BatchSignalAtExit", "before-exit", SIGTERM, true, 2, 0, 2},
    // A signal after the first of two files: the second is never started.
    {"BatchSignalBetweenFiles", "after-encrypt", SIGTERM, true, 2, 128 + SIGTERM, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, ExitAfterCommit, testing::ValuesIn(kCommitCases),
                         [](const testing::TestParamInfo<CommitCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
