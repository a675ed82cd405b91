// A run killed at any moment leaves the destination's folder as it was, or
// with the complete new file: never a temporary, never a partial file.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tests/engine/engine_fixture.h"
#include "tests/engine/run_process.h"

namespace parcelock::test {
namespace {

struct KillRow {
    const char* name;
    std::uint64_t sourceSize;
    bool formerTarget;
    // True at the line after which the process is killed.
    std::function<bool(const std::string& line)> moment;
    // A run held at its first report is surely killed before its file is named.
    Hold hold = Hold::No;
};

bool StartsWith(const std::string& line, const std::string& prefix)
{
    return line.rfind(prefix, 0) == 0;
}

// "progress DONE TOTAL" with DONE == TOTAL: the last report before the file is named.
bool Finished(const std::string& line)
{
    unsigned long long done = 0;
    unsigned long long total = 0;
    return std::sscanf(line.c_str(), "progress %llu %llu", &done, &total) == 2 && done == total;
}

TEST_F(EngineTest, KilledRunLeavesTheFolderAsItWasOrComplete)
{
    constexpr std::uint64_t kLarge = std::uint64_t{256} << 20; // far from done at the start
    constexpr std::uint64_t kSmall = std::uint64_t{1} << 20;
    constexpr std::uint64_t kChunks = std::uint64_t{3} << 20; // the first report comes mid-way
    const std::vector<KillRow> rows{
        {"AtStart", kLarge, false, [](const std::string& l) { return l == "start"; }},
        {"AtStartOverAFormerTarget", kLarge, true,
         [](const std::string& l) { return l == "start"; }},
        {"MidRun", kChunks, false, [](const std::string& l) { return StartsWith(l, "progress"); },
         Hold::AtFirstReport},
        {"MidRunOverAFormerTarget", kChunks, true,
         [](const std::string& l) { return StartsWith(l, "progress"); }, Hold::AtFirstReport},
        {"JustBeforeNaming", kSmall, false, Finished},
        {"JustBeforeNamingOverAFormerTarget", kSmall, true, Finished},
    };
    for (const KillRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string source = dir / "in";
        const std::string target = dir / "out";
        if (row.sourceSize == kSmall) {
            WriteFile(source, PatternBytes(kSmall));
        } else {
            WriteFile(source, "sparse");
            fs::resize_file(source, row.sourceSize);
        }
        if (row.formerTarget) {
            WriteFile(target, "former bytes");
        }
        const auto before = ListFolder(dir.path());

        const HangGuard guard(row.name, 300);
        {
            RunProcess run(source, target, Recipient().der, row.hold);
            std::string line;
            do {
                line = run.NextLine();
            } while (!line.empty() && !row.moment(line));
            ASSERT_FALSE(line.empty()) << "the run ended before the moment to kill it";
            run.Kill();
        }

        const auto after = ListFolder(dir.path());
        if (after == before && (!row.formerTarget || ReadFile(target) == "former bytes")) {
            continue; // killed before the new file was named
        }
        // Otherwise the kill came after naming: the target must be complete.
        EXPECT_EQ(row.hold, Hold::No) << "a run held mid-way named its file";
        EXPECT_EQ(after, (std::vector<std::string>{"in", "out"}));
        const Decrypted back = DecryptWithOpenSsl(target, Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes.size(), row.sourceSize);
    }
}

} // namespace
} // namespace parcelock::test
