/*
 * Checks three path functions against real files in a temporary folder: one finds the first match
 * for a path or wildcard, one takes the path literally, and one tells whether two names lead to
 * the same file. The fixture makes that folder the current directory, so relative paths in the
 * tables resolve inside it and results can be compared with full paths. The current directory
 * belongs to the whole process, so it is saved before the change and restored after each test.
 * Most tests add links or oddly named files of their own before going through their table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"
#include "ui/path_checks.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;
namespace fs = std::filesystem;

class PathChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(m_dir / "Report.TXT", "x");
        // Written before a.dat, so that "*.dat" giving a.dat points to order by name and not by
        // creation.
        WriteFile(m_dir / "b.dat", "x");
        WriteFile(m_dir / "a.dat", "x");
        fs::create_directory(m_dir.path() / "folder");
        m_saved = fs::current_path();
        fs::current_path(m_dir.path());
    }
    void TearDown() override { fs::current_path(m_saved); }

    std::string Full(const std::string& name) const { return (m_dir.path() / name).string(); }

    TempDir m_dir;
    fs::path m_saved;
};

TEST_F(PathChecksTest, FirstMatch)
{
    struct Case {
        std::string path;
        std::optional<std::string> match;
    };
    // The folder itself matches as "folder" but not as "folder/", and an empty path matches
    // nothing.
    const std::vector<Case> cases{
        {"Report.TXT", Full("Report.TXT")}, // relative: the folder made absolute
        {"./folder/../b.dat", Full("b.dat")},
        {Full("b.dat"), Full("b.dat")},
        {"folder", Full("folder")}, // folders match too
        {"*.dat", Full("a.dat")},   // wildcards: the first by name
        {"?.dat", Full("a.dat")},
        {"R*", Full("Report.TXT")},
        {"missing", std::nullopt},
        {"*.none", std::nullopt},
        {"folder/", std::nullopt},
        {"", std::nullopt},
        {Full("nowhere/x"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFirstMatch(c.path), c.match) << c.path;
    }
}

TEST_F(PathChecksTest, LiteralPathTakesWildcardsAsCharacters)
{
    WriteFile(m_dir / "*.txt", "x");
    // The target "gone" is never created. A check that followed the link would find nothing, so
    // this case shows that the link itself is what counts.
    fs::create_symlink(Full("gone"), Full("dangling"));
    struct Case {
        std::string path;
        std::optional<std::string> found;
    };
    const std::vector<Case> cases{
        {"Report.TXT", Full("Report.TXT")},
        {"./folder/../b.dat", Full("b.dat")},
        {"folder", Full("folder")},
        {"dangling", Full("dangling")}, // a link counts, wherever it points
        {"*.txt", Full("*.txt")},       // the file named so, not Report.TXT
        {"*.dat", std::nullopt},        // a.dat and b.dat do not count
        {"?.dat", std::nullopt},
        {"report.txt", std::nullopt}, // letter case counts
        {"missing", std::nullopt},
        {"", std::nullopt},
        {Full("nowhere/x"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindLiteralPath(c.path), c.found) << c.path;
    }
}

// Both kinds of link lead to the same inode as their target, so they count as the same file under
// different names. Names that differ only in letter case do not.
TEST_F(PathChecksTest, SameFileMeansOneDeviceAndInode)
{
    fs::create_symlink(Full("b.dat"), Full("link.dat"));
    fs::create_hard_link(Full("a.dat"), Full("hard.dat"));
    WriteFile(m_dir / "Report.encrypt", "r");
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases{
        {"b.dat", Full("b.dat"), true},
        {"link.dat", "b.dat", true},
        {"hard.dat", "a.dat", true},
        {"./folder/../b.dat", "b.dat", true},
        // Letter case makes another file on Linux.
        {"Report.encrypt", "report.encrypt", false},
        {"B.DAT", Full("b.dat"), false},
        // A missing file is no file: the run then says the source is missing.
        {"x.encrypt", "./x.encrypt", false},
        {"missing.dat", "b.dat", false},
        {"a.dat", "b.dat", false},
        {"a.dat", "a.dat.encrypt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameSameFile(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

} // namespace
} // namespace parcelock
