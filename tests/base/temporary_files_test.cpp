// The named temporaries: their names, and which of them a later run clears away.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "base/unique_fd.h"
#include "base/temporary_files.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

// True when text is whole UTF-8 sequences (no sequence cut at the end).
bool EndsOnACharacter(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(TemporaryNameTest, CarriesThePrefixTheNameAndSixLetters)
{
    struct Row {
        const char* name;
        std::string destination;
        std::string kept; // what of the destination's name the temporary keeps
    };
    const std::string longAscii(300, 'n');
    // 'ø' is two bytes: 116 of them make 232, and a cut at 233 would split the next.
    std::string longNordic;
    for (int i = 0; i < 150; ++i) {
        longNordic += "ø";
    }
    const std::vector<Row> rows{
        {"Short", "report.encrypt", "report.encrypt"},
        {"LongAscii", longAscii, std::string(233, 'n')},
        {"LongNordic", longNordic, longNordic.substr(0, 232)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = TemporaryName(row.destination);
        EXPECT_LE(name.size(), 255u);
        EXPECT_TRUE(EndsOnACharacter(name));
        ASSERT_EQ(name.rfind(std::string(kTemporaryPrefix) + row.kept + ".", 0), 0u) << name;
        const std::string letters = name.substr(name.size() - 6);
        EXPECT_EQ(name.size(), std::string(kTemporaryPrefix).size() + row.kept.size() + 7);
        for (const char c : letters) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << letters;
        }
    }
    EXPECT_NE(TemporaryName("x"), TemporaryName("x"));
}

// What a later run finds in the folder, and whether it is cleared away.
TEST(RemoveStaleTemporariesTest, RemovesOnlyUnheldRegularTemporaries)
{
    enum class Kind { File, HeldFile, Folder, LinkToFile, Fifo };
    struct Row {
        std::string name;
        Kind kind;
        bool removed;
    };
    const std::string stale = TemporaryName("a.encrypt");
    const std::vector<Row> rows{
        {stale, Kind::File, true},
        {TemporaryName("b.encrypt"), Kind::File, true},
        {TemporaryName("held.encrypt"), Kind::HeldFile, false},
        {TemporaryName("folder"), Kind::Folder, false},
        {TemporaryName("link"), Kind::LinkToFile, false},
        {TemporaryName("fifo"), Kind::Fifo, false},
        {"report.encrypt", Kind::File, false},
        {".hidden", Kind::File, false},
        {std::string(kTemporaryPrefix) + "no-letters", Kind::File, false}, // not our shape
        {stale + "x", Kind::File, false},
    };
    TempDir dir;
    WriteFile(dir / "elsewhere", "the link's target");
    std::vector<UniqueFd> held;
    for (const Row& row : rows) {
        const std::string path = dir / row.name;
        switch (row.kind) {
        case Kind::File:
            WriteFile(path, "left by a killed run");
            break;
        case Kind::HeldFile:
            WriteFile(path, "a live writer's");
            held.emplace_back(open(path.c_str(), O_RDONLY));
            ASSERT_EQ(flock(held.back().get(), LOCK_EX | LOCK_NB), 0);
            break;
        case Kind::Folder:
            fs::create_directory(path);
            break;
        case Kind::LinkToFile:
            fs::create_symlink(dir / "elsewhere", path);
            break;
        case Kind::Fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        }
    }
    const UniqueFd folder(open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    RemoveStaleTemporaries(folder.get());
    for (const Row& row : rows) {
        struct stat info {};
        EXPECT_EQ(lstat((dir / row.name).c_str(), &info) != 0, row.removed) << row.name;
    }
    EXPECT_EQ(ReadFile(dir / "elsewhere"), "the link's target");
}

TEST(HoldTemporaryTest, AFileACleanerHoldsIsNotTaken)
{
    TempDir dir;
    const UniqueFd folder(open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    const std::string name = TemporaryName("out");
    const UniqueFd mine(open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    {
        // A cleaner locked it between its creation and the writer's lock.
        const UniqueFd cleaner(open((dir / name).c_str(), O_RDONLY));
        ASSERT_EQ(flock(cleaner.get(), LOCK_EX | LOCK_NB), 0);
        EXPECT_FALSE(HoldTemporary(mine.get(), folder.get(), name));
    }
    // ... or removed it already.
    WriteFile(dir / "other", "x");
    fs::rename(dir / "other", dir / name);
    EXPECT_FALSE(HoldTemporary(mine.get(), folder.get(), name));

    const std::string fresh = TemporaryName("out");
    const UniqueFd ours(open((dir / fresh).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_TRUE(HoldTemporary(ours.get(), folder.get(), fresh));
    const UniqueFd cleaner(open((dir / fresh).c_str(), O_RDONLY));
    EXPECT_NE(flock(cleaner.get(), LOCK_EX | LOCK_NB), 0);
}

} // namespace
} // namespace parcelock::test
