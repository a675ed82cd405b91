// The file agreed to be replaced: which file it is, for each thing that can
// stand at the name, and what is known of it when it cannot be held open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "base/agreed_target.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

FileId IdOf(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What stat (followed) or lstat (itself) says of the path; {} for nothing.
FileId IdByName(const std::string& path, bool followed)
{
    struct stat info {};
    const int got = followed ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    return got == 0 ? IdOf(info) : FileId{};
}

TEST(AgreedTargetTest, HoldsTheFileTheNameStandsFor)
{
    enum class Stands { File, LinkToFile, DanglingLink, Fifo, Nothing };
    struct Row {
        const char* name;
        Stands stands;
        AgreedTarget::Link link;
        bool held;
        const char* same; // the name whose lstat id it is; null: none
    };
    using L = AgreedTarget::Link;
    const std::vector<Row> rows{
        {"File", Stands::File, L::Followed, true, "target"},
        {"FileItself", Stands::File, L::Itself, true, "target"},
        {"LinkFollowed", Stands::LinkToFile, L::Followed, true, "file"},
        {"LinkItself", Stands::LinkToFile, L::Itself, true, "target"},
        {"DanglingLinkFollowed", Stands::DanglingLink, L::Followed, true, "target"},
        {"FifoNeverWaitedOn", Stands::Fifo, L::Followed, true, "target"},
        {"Nothing", Stands::Nothing, L::Followed, false, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string target = dir / "target";
        WriteFile(dir / "file", "agreed to");
        switch (row.stands) {
        case Stands::File:
            WriteFile(target, "agreed to");
            break;
        case Stands::LinkToFile:
            fs::create_symlink("file", target);
            break;
        case Stands::DanglingLink:
            fs::create_symlink("gone", target);
            break;
        case Stands::Fifo:
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
            break;
        case Stands::Nothing:
            break;
        }
        const AgreedTarget agreed(target, row.link);
        EXPECT_EQ(agreed.held(), row.held);
        EXPECT_EQ(agreed.id(), row.same != nullptr ? IdByName(dir / row.same, false) : FileId{});
    }
}

// With no descriptor left the file is still known, by its name, as before.
TEST(AgreedTargetTest, AFileThatCannotBeHeldIsKnownByItsName)
{
    TempDir dir;
    WriteFile(dir / "file", "agreed to");
    fs::create_symlink("file", dir / "target");
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    const int lowest = dup(STDIN_FILENO);
    ASSERT_GE(lowest, 0);
    close(lowest);
    const rlimit none{static_cast<rlim_t>(lowest), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    const AgreedTarget followed(dir / "target", AgreedTarget::Link::Followed);
    const AgreedTarget itself(dir / "target", AgreedTarget::Link::Itself);
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_FALSE(followed.held());
    EXPECT_FALSE(itself.held());
    EXPECT_EQ(followed.id(), IdByName(dir / "target", true));
    EXPECT_EQ(itself.id(), IdByName(dir / "target", false));
    EXPECT_NE(followed.id(), itself.id());
}

} // namespace
} // namespace parcelock::test
