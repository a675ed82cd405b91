// The destination is replaced only by a complete message, and nothing else is left.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "atomic_file.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

TEST_F(EngineTest, SourceAndDestinationMayBeOneFile)
{
    const std::string plain = PatternBytes(70000);
    WriteFile(m_dir / "same.encrypt", plain);
    std::string message;
    ASSERT_EQ(Encrypt(m_dir / "same.encrypt", m_dir / "same.encrypt", message), 1) << message;
    const Decrypted back = DecryptWithOpenSsl(m_dir / "same.encrypt", Recipient());
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_TRUE(back.bytes == plain);
    EXPECT_EQ(ListFolder(m_dir.path()), std::vector<std::string>{"same.encrypt"});
}

TEST_F(EngineTest, FailureOnOneFileKeepsThePlainBytes)
{
    WriteFile(m_dir / "same.encrypt", "plain bytes");
    std::string message;
    ASSERT_EQ(EncryptFileForRecipient(m_dir / "same.encrypt", m_dir / "same.encrypt",
                                      m_dir / "missing.cer", message, ""),
              0);
    EXPECT_EQ(ReadFile(m_dir / "same.encrypt"), "plain bytes");
}

TEST_F(EngineTest, ReplacedDestinationGetsANewFilesPermissions)
{
    WriteFile(m_dir / "in", "x");
    WriteFile(m_dir / "out", "old");
    chmod((m_dir / "out").c_str(), 0600);
    const mode_t saved = umask(027);
    std::string message;
    const int result = Encrypt(m_dir / "in", m_dir / "out", message);
    umask(saved);
    ASSERT_EQ(result, 1) << message;
    struct stat info {};
    ASSERT_EQ(stat((m_dir / "out").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(EngineTest, RelativeDestinationFollowsTheDiscoveryFolder)
{
    // Discovery leaves the current directory in the discovery folder.
    const fs::path saved = fs::current_path();
    fs::copy_file(Recipient().der, m_dir / "only.cer");
    WriteFile(m_dir / "in", "relative");
    std::string message;
    const int result = EncryptFileForRecipient(m_dir / "in", "rel.encrypt", "", message,
                                               m_dir.path().string() + "/");
    fs::current_path(saved);
    ASSERT_EQ(result, 1) << message;
    EXPECT_TRUE(fs::exists(m_dir / "rel.encrypt"));
}

TEST_F(EngineTest, CancelledRunLeavesTheDestinationAlone)
{
    WriteFile(m_dir / "in", PatternBytes(2 << 20));
    WriteFile(m_dir / "out", "former");
    std::atomic<bool> cancel{true};
    EncryptOptions options;
    options.cancel = &cancel;
    std::string message;
    EXPECT_EQ(Encrypt(m_dir / "in", m_dir / "out", message, options), 0);
    EXPECT_EQ(message, kCancelledMessage);
    EXPECT_EQ(ReadFile(m_dir / "out"), "former");
    EXPECT_EQ(ListFolder(m_dir.path()), (std::vector<std::string>{"in", "out"}));
}

TEST_F(EngineTest, ProgressEndsWithTheWholeSize)
{
    const std::uint64_t size = 3 * 1024 * 1024 + 11;
    WriteFile(m_dir / "in", PatternBytes(size));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    EncryptOptions options;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
    };
    std::string message;
    ASSERT_EQ(Encrypt(m_dir / "in", m_dir / "out", message, options), 1) << message;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), std::make_pair(size, size));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_LE(calls[i - 1].first, calls[i].first);
    }
}

TEST(AtomicFileTest, UncommittedTemporaryIsRemoved)
{
    TempDir dir;
    {
        AtomicFile file(dir / "target");
        ASSERT_TRUE(file.Create());
        EXPECT_EQ(ListFolder(dir.path()).size(), 1u);
        EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), dir.path());
    }
    EXPECT_TRUE(ListFolder(dir.path()).empty());
}

TEST(AtomicFileTest, LongNamesStillGetATemporary)
{
    TempDir dir;
    AtomicFile file(dir / std::string(255, 'n'));
    EXPECT_TRUE(file.Create());
}

} // namespace
} // namespace parcelock::test
