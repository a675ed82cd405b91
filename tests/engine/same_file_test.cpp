// A run never consumes its own source: a target that is the source file's own
// directory entry, however spelled, is refused before anything is written,
// while a link to the source or a second hard link may be replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

struct SameFileRow {
    const char* name;
    // Makes the names in the row's folder (the current directory) and gives
    // the source and target as the run spells them.
    std::function<std::pair<std::string, std::string>()> setUp;
    Replace::Kind replace;
    bool refused;
};

// The plain file every row protects, in the row's folder.
const std::string kPlainName = "x";

std::vector<SameFileRow> Rows()
{
    const auto plainOnly = [](std::string source, std::string target) {
        return [source, target] { return std::pair{source, target}; };
    };
    return {
        {"SamePath", plainOnly("x", "x"), Replace::Kind::Always, true},
        {"SamePathWithoutReplacing", plainOnly("x", "x"), Replace::Kind::Never, true},
        {"SamePathAgreedToBeReplaced", plainOnly("x", "x"), Replace::Kind::Only, true},
        {"DotSlash", plainOnly("./x", "x"), Replace::Kind::Always, true},
        {"ThroughAParentReference",
         [] {
             fs::create_directory("d");
             return std::pair{std::string("x"), std::string("d/../x")};
         },
         Replace::Kind::Always, true},
        {"SymlinkedFolder",
         [] {
             fs::create_directory("real");
             fs::rename("x", "real/x");
             fs::create_symlink("real", "alias");
             return std::pair{std::string("real/x"), std::string("alias/x")};
         },
         Replace::Kind::Always, true},
        {"SourceThroughALinkTargetItsRealPath",
         [] {
             fs::create_symlink("x", "link");
             return std::pair{std::string("link"), std::string("x")};
         },
         Replace::Kind::Always, true},
        {"TargetIsALinkToTheSource",
         [] {
             fs::create_symlink("x", "link");
             return std::pair{std::string("x"), std::string("link")};
         },
         Replace::Kind::Always, false},
        {"TargetIsASecondHardLink",
         [] {
             fs::create_hard_link("x", "hard");
             return std::pair{std::string("x"), std::string("hard")};
         },
         Replace::Kind::Always, false},
    };
}

// Makes a folder the current directory for a while, for relative spellings.
class InFolder {
public:
    explicit InFolder(const fs::path& folder) : m_saved(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(m_saved); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path m_saved;
};

TEST_F(EngineTest, SourceIsNeverReplacedByItsOwnCiphertext)
{
    const std::string plain = PatternBytes(70000);
    for (const SameFileRow& row : Rows()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const InFolder inside(dir.path());
        WriteFile(kPlainName, plain);
        const auto [source, target] = row.setUp();
        // The plain file wherever the row moved it, through every link.
        const std::string plainFile = fs::canonical(source).string();
        const auto before = ListFolder(dir.path());

        EncryptOptions options;
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        options.replace = ReplaceOf(row.replace, FileId{info.st_dev, info.st_ino});
        const EncryptResult result = EncryptWith(source, target, Recipient().der, "", options);

        EXPECT_EQ(ReadFile(plainFile), plain) << "the plain file was lost";
        if (row.refused) {
            EXPECT_EQ(result.status, Status::SameFile) << result.message;
            EXPECT_EQ(result.message,
                      "The source file and the destination file are the same file " + target +
                          ".\n");
            EXPECT_EQ(ListFolder(dir.path()), before);
            continue;
        }
        ASSERT_TRUE(result.ok()) << result.message;
        EXPECT_FALSE(fs::is_symlink(target)) << "the link itself is replaced";
        const Decrypted back = DecryptWithOpenSsl(target, Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_TRUE(back.bytes == plain);
    }
}

} // namespace
} // namespace parcelock::test
