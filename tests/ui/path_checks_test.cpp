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

TEST_F(PathChecksTest, SameFile)
{
    fs::create_symlink(Full("b.dat"), Full("link.dat"));
    fs::create_hard_link(Full("a.dat"), Full("hard.dat"));
    EXPECT_TRUE(NameSameFile("b.dat", Full("b.dat")));
    EXPECT_TRUE(NameSameFile("B.DAT", Full("b.dat")));
    EXPECT_TRUE(NameSameFile("x.encrypt", "./X.Encrypt")); // neither exists
    EXPECT_TRUE(NameSameFile("link.dat", "b.dat"));
    EXPECT_TRUE(NameSameFile("hard.dat", "a.dat"));
    EXPECT_FALSE(NameSameFile("a.dat", "b.dat"));
    EXPECT_FALSE(NameSameFile("a.dat", "a.dat.encrypt"));
}

} // namespace
} // namespace parcelock
