// Finding the one "*.cer" of a folder.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "engine/engine.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

std::string CurrentDirectory()
{
    return fs::current_path().string();
}

// Puts the current directory back after a test changes it.
class DiscoveryTest : public ::testing::Test {
protected:
    void TearDown() override { fs::current_path(m_saved); }
    fs::path m_saved = fs::current_path();
    TempDir m_dir;
};

struct DiscoveryCase {
    const char* name;
    std::function<void(const fs::path&)> fill;
    bool found;
    const char* reason; // when not found
};

TEST_F(DiscoveryTest, Outcomes)
{
    const auto file = [](const fs::path& p, const char* content = "cert") {
        WriteFile(p.string(), content);
    };
    const std::vector<DiscoveryCase> cases{
        {"Empty", [](const fs::path&) {}, false, "No certificate found in working directory."},
        {"OtherFilesOnly",
         [&](const fs::path& d) {
             file(d / "a.crt");
             file(d / "cer");
             file(d / "x.cer.bak");
         },
         false, "No certificate found in working directory."},
        {"One", [&](const fs::path& d) { file(d / "bank.cer"); }, true, ""},
        {"CapitalExtension", [&](const fs::path& d) { file(d / "BANK.CER"); }, true, ""},
        {"Hidden", [&](const fs::path& d) { file(d / ".cer"); }, true, ""},
        {"TwoInOtherCase",
         [&](const fs::path& d) {
             file(d / "a.cer");
             file(d / "b.Cer");
         },
         false, "Multiple certificates found in working directory."},
        {"FileAndFolder",
         [&](const fs::path& d) {
             file(d / "a.cer");
             fs::create_directory(d / "old.cer");
         },
         false, "Multiple certificates found in working directory."},
        {"OnlyAFolder", [&](const fs::path& d) { fs::create_directory(d / "old.cer"); }, false,
         "Is a directory"},
    };
    for (const DiscoveryCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.fill(dir.path());
        std::string reason = "untouched";
        const UniqueFd fd = FindRecipientCertificate(reason, dir.path().string() + "/");
        EXPECT_EQ(static_cast<bool>(fd), c.found);
        EXPECT_EQ(reason, c.found ? "untouched" : c.reason);
        EXPECT_EQ(CurrentDirectory(), fs::canonical(dir.path()).string());
    }
}

TEST_F(DiscoveryTest, FoundFileIsReadFromItsFirstByte)
{
    WriteFile(m_dir / "r.cer", "first bytes");
    std::string reason;
    const UniqueFd fd = FindRecipientCertificate(reason, m_dir.path().string());
    ASSERT_TRUE(fd);
    char buffer[16] = {};
    ASSERT_EQ(read(fd.get(), buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "first bytes");
}

TEST_F(DiscoveryTest, MissingFolderSearchesTheCurrentDirectory)
{
    WriteFile(m_dir / "here.cer", "x");
    fs::current_path(m_dir.path());
    std::string reason;
    EXPECT_TRUE(FindRecipientCertificate(reason, (m_dir / "gone") + "/"));
    EXPECT_EQ(CurrentDirectory(), fs::canonical(m_dir.path()).string());
}

TEST(SystemErrorTest, TextsHaveNoLineBreak)
{
    for (int code : {ENOENT, EACCES, EISDIR, 0, 9999}) {
        std::string text;
        FormatSystemError(text, code);
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    }
    std::string text;
    FormatSystemError(text, ENOENT);
    EXPECT_EQ(text, "No such file or directory");
    errno = EACCES;
    FormatSystemError(text);
    EXPECT_EQ(text, "Permission denied");
}

} // namespace
} // namespace parcelock::test
