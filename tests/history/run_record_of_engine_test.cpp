// The record a run leaves: paths made absolute, the source's size even when the
// run was refused before reading it, and no size for a source that is not there.

#include <filesystem>
#include <optional>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "history/run_record_of_engine.h"
#include "tests/support/test_support.h"

namespace parcelock {
namespace {

namespace fs = std::filesystem;

// Feeds hand-made engine results to RecordOfRun and checks the RunRecord that comes back. Outcome
// supplies the status, size and message; the first test pairs them with real paths in a temporary
// folder, so that a size the engine did not report can be compared with the one on disk. The
// second test needs no file, since it looks only at the result, message, hash and fingerprint.
EncryptResult Outcome(Status status, std::uint64_t engineSize, const char* message = "")
{
    EncryptResult result;
    result.status = status;
    result.message = message;
    result.sourceSize = engineSize;
    return result;
}

TEST(RecordOfRun, SizeIsTheEnginesElseTheFilesElseUnknown)
{
    const test::TempDir dir;
    const fs::path present = dir.path() / "betaling.dat";
    std::ofstream(present) << std::string(1234, 'x');
    const fs::path empty = dir.path() / "tom.dat";
    // Opening the stream is what creates the file; nothing is written to it, so its length is 0.
    std::ofstream(empty).flush();
    const struct {
        const char* name;
        fs::path source;
        EncryptResult result;
        // Empty means unknown, which is not the same as a known 0: with an engine size of 0, the
        // refused run gets 1234 from the file, while the missing file and the folder get nullopt.
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"EncryptedByTheEngine", present, Outcome(Status::Ok, 1234), 1234},
        {"EmptySourceEncrypted", empty, Outcome(Status::Ok, 0), 0},
        {"RefusedBeforeReading", present, Outcome(Status::CertificateNotFound, 0, "x\n"), 1234},
        {"MissingSource", dir.path() / "borte.dat", Outcome(Status::SourceNotFound, 0, "x\n"),
         std::nullopt},
        {"SourceIsAFolder", dir.path(), Outcome(Status::SourceUnreadable, 0, "x\n"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunRecord record =
            RecordOfRun(kProgramCommandLine, SourceFile{c.source.string()},
                        TargetFile{c.source.string() + ".encrypt"}, nullptr, c.result);
        EXPECT_EQ(record.sourceSize, c.size);
    }
}

TEST(RecordOfRun, FailureKeepsTheMessageWithoutItsLineBreakAndNoHash)
{
    EncryptResult result = Outcome(Status::DiskFull, 10, "Error writing file. No space left\n");
    // The hash is planted in a failed result to show that the record drops it even when the engine
    // result holds one.
    result.targetSha256 = std::string(64, 'a');
    const RunRecord record = RecordOfRun(kProgramWindow, SourceFile{"/a.dat"},
                                         TargetFile{"/a.dat.encrypt"}, nullptr, result);
    EXPECT_EQ(record.result, RunResult::Failed);
    EXPECT_EQ(record.message, "Error writing file. No space left");
    EXPECT_TRUE(record.targetSha256.empty());
    EXPECT_TRUE(record.recipientFingerprint.empty());
}

} // namespace
} // namespace parcelock
