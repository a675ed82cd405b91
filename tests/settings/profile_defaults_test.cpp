// A user's settings file with read-only default files behind it: reads fall
// back key by key, writes touch the user's file only, and a per-user folder is
// made on the first write.

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "settings/private_folder.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// Checks a Profile that has one user file and an ordered list of default files behind it. Each
// test builds its files in a fresh temporary folder, calls the profile, then compares both the
// values read and the exact bytes left on disk. The table below drives the reads, while the later
// tests cover writing, deleting and looking up the default alone. The last tests turn to folders,
// where ModeOf reports the permission bits and the umask is changed just around the call under
// test.
struct FallbackCase {
    const char* name;
    std::optional<std::string> user;     // nullopt: no such file
    std::optional<std::string> first;    // first default file
    std::optional<std::string> second;   // second default file
    std::optional<std::string> expected; // nullopt: the caller's default
};

// Names the case in test output.
void PrintTo(const FallbackCase& c, std::ostream* os)
{
    *os << c.name;
}

class Fallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(Fallback, FirstFileHoldingTheKeyWins)
{
    const FallbackCase& c = GetParam();
    TempDir dir;
    const std::string files[] = {(dir / "user.ini"), (dir / "first.ini"), (dir / "second.ini")};
    const std::optional<std::string> contents[] = {c.user, c.first, c.second};
    // A nullopt entry leaves its path without a file, which is a different case from a file that
    // exists but lacks the key.
    for (int i = 0; i < 3; ++i) {
        if (contents[i]) {
            WriteFile(files[i], *contents[i]);
        }
    }
    // All three paths are passed even when some have no file, so the profile itself has to step
    // over the gaps. The order of the list is the order of the search.
    const Profile profile(files[0], {files[1], files[2]});
    EXPECT_EQ(profile.GetProfileString("System", "Key", "DEFAULT"), c.expected.value_or("DEFAULT"));
    // The number expected follows from the string: a missing or an empty value gives the default
    // 7, anything else its own number. EmptyUserValueCounts thus expects "" as a string but 7 as
    // an int, although the default file holds 2. The empty test has to come before std::stoi,
    // which throws on empty text.
    const int expectedInt = c.expected ? (c.expected->empty() ? 7 : std::stoi(*c.expected)) : 7;
    EXPECT_EQ(profile.GetProfileInt("System", "Key", 7), expectedInt);
}

// SecondDefault shows that section and key must match in the same file: first.ini has Key=2, but
// under [Other], so the search goes on and finds 3. In the last case the user's file is twice
// kMaxProfileBytes long, and the read takes 2 from the first default instead of failing.
const FallbackCase kFallbackCases[] = {
    {"UserWins", "[System]\nKey=1\n", "[System]\nKey=2\n", "[System]\nKey=3\n", "1"},
    {"FirstDefault", "[System]\nOther=1\n", "[System]\nKey=2\n", "[System]\nKey=3\n", "2"},
    {"SecondDefault", "[System]\nOther=1\n", "[Other]\nKey=2\n", "[System]\nKey=3\n", "3"},
    {"NoUserFile", std::nullopt, std::nullopt, "[System]\nkey=\"3\"\n", "3"},
    {"EmptyUserValueCounts", "[System]\nKey=\n", "[System]\nKey=2\n", std::nullopt, ""},
    {"NowhereGivesDefault", "[System]\nOther=1\n", "[System]\nOther=2\n", std::nullopt,
     std::nullopt},
    {"NoFilesAtAll", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"UnreadableUserFileFallsBack", std::string(2 * kMaxProfileBytes, ';'), "[System]\nKey=2\n",
     std::nullopt, "2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Fallback, testing::ValuesIn(kFallbackCases),
                         [](const testing::TestParamInfo<FallbackCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(FallbackWrite, GoesToTheUserFileOnly)
{
    TempDir dir;
    const std::string user = (dir / "user.ini");
    const std::string defaults = (dir / "defaults.ini");
    const std::string defaultText = "[System]\nKey=admin\nDontShowAddExtension=1\n";
    WriteFile(defaults, defaultText);
    const Profile profile(user, {defaults});

    // The user's file does not exist yet, so this write creates it. The later writes append to the
    // same section, which is why the exact text expected below lists the keys in the order of
    // these calls.
    ASSERT_TRUE(profile.WriteProfileString("System", "Key", "mine"));
    ASSERT_TRUE(profile.WriteProfileInt("System", "DontShowAddExtension", 0));
    ASSERT_TRUE(profile.WriteProfileList("System", "InFile", {"/a"}));
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "mine");
    // The default of 5 differs from the user's 0 and the administrator's 1, so each possible
    // source of the answer would show.
    EXPECT_EQ(profile.GetProfileInt("System", "DontShowAddExtension", 5), 0);
    EXPECT_EQ(ReadIfPresent(defaults), defaultText);
    EXPECT_EQ(ReadIfPresent(user), "[System]\nKey=mine\nDontShowAddExtension=0\nInFile1=/a\n");
}

// Removing the user's own key lets the default apply again; only the user's
// file changes, and every other byte of it stays.
TEST(FallbackDelete, RemovesTheUsersKeySoTheDefaultApplies)
{
    // In the third case Key=1 and Key=2 both go, because leaving the second would make it the
    // value read. Key=3 under [Other] and Key=4 in the repeated [System] stay, and neither hides
    // the default, since a read looks at the first section of that name only.
    const struct {
        const char* name;
        std::string user;
        std::string after;
    } cases[] = {
        {"EmptyValueHidingTheDefault", "[System]\nInFile1=/a\nKey=\nOther=x\n",
         "[System]\nInFile1=/a\nOther=x\n"},
        {"OwnValueLastWithoutLineBreak", "[System]\r\nOther=x\r\nkey = mine",
         "[System]\r\nOther=x\r\n"},
        {"EveryLineOfTheKeyInTheFirstSection",
         "[System]\nKey=1\nKey=2\n[Other]\nKey=3\n[System]\nKey=4\n",
         "[System]\n[Other]\nKey=3\n[System]\nKey=4\n"},
        {"NotThere", "[System]\nOther=x\n", "[System]\nOther=x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string user = (dir / "user.ini");
        const std::string defaults = (dir / "defaults.ini");
        const std::string defaultText = "[System]\nKey=admin\n";
        WriteFile(defaults, defaultText);
        WriteFile(user, c.user);
        const Profile profile(user, {defaults});

        // The name is given as KEY while the files hold Key or key, so deleting ignores letter
        // case as reading does. A key that was not there also counts as success, and the file then
        // keeps its bytes.
        EXPECT_TRUE(profile.DeleteProfileKey("System", "KEY"));
        EXPECT_EQ(ReadIfPresent(user), c.after);
        EXPECT_EQ(profile.GetProfileString("System", "Key"), "admin");
        EXPECT_EQ(ReadIfPresent(defaults), defaultText);
    }
}

TEST(FallbackDelete, DefaultValueIgnoresTheUsersFile)
{
    TempDir dir;
    const std::string user = (dir / "user.ini");
    const std::string first = (dir / "first.ini");
    const std::string second = (dir / "second.ini");
    WriteFile(user, "[System]\nKey=mine\n");
    WriteFile(first, "[System]\nOther=1\n");
    WriteFile(second, "[System]\nKey=\"/etc/admin.cer\"\n");
    // The user's "mine" must not come back even though the user's file is first in line for
    // ordinary reads. first.ini lacks the key, so the answer comes from second.ini with its quotes
    // dropped. Where no default file has the key the result is nullopt, which a caller can tell
    // from an empty value.
    EXPECT_EQ(Profile(user, {first, second}).GetDefaultString("System", "Key"), "/etc/admin.cer");
    EXPECT_EQ(Profile(user, {first}).GetDefaultString("System", "Key"), std::nullopt);
    EXPECT_EQ(Profile(user).GetDefaultString("System", "Key"), std::nullopt);
}

mode_t ModeOf(const std::string& path)
{
    // The mask drops the file type and keeps the permission, set-id and sticky bits. A path that
    // cannot be examined gives 0, which the tests use to mean that no folder was made.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

TEST(FallbackWrite, PrivateFolderMadeOnFirstWriteOnly)
{
    TempDir dir;
    const std::string base = (dir / "home");
    const std::string folder = base + "/.config/parcelock";
    const Profile profile(folder + "/Parcelock.INI", {}, Profile::Folder::MakePrivate);

    EXPECT_EQ(profile.GetProfileString("System", "Key", "none"), "none");
    EXPECT_EQ(ModeOf(base), 0u) << "a read made a folder";

    // With a mask of 0 the modes on disk are exactly those asked for, so a folder requested with
    // wider rights than 0700 would show. The mask belongs to the whole process and is put back
    // before the ASSERT, which could otherwise leave the test early with it still changed.
    const mode_t oldMask = ::umask(0);
    const bool written = profile.WriteProfileString("System", "Key", "v");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(base), 0700u);
    EXPECT_EQ(ModeOf(base + "/.config"), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "v");
}

TEST(FallbackWrite, WithoutMakePrivateAMissingFolderFails)
{
    TempDir dir;
    const Profile profile((dir / "missing/Parcelock.INI"));
    EXPECT_FALSE(profile.WriteProfileString("System", "Key", "v"));
    EXPECT_EQ(ModeOf(dir / "missing"), 0u);
}

TEST(PrivateFolders, MakesMissingOnesAndLeavesOthers)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string existing = (dir / "existing");
    ASSERT_EQ(::mkdir(existing.c_str(), 0755), 0);

    // A mask of 077 takes nothing from 0700, so the new folders still get their full owner rights.
    // The path has a doubled and a trailing slash, and neither may count as a folder with an empty
    // name.
    const mode_t oldMask = ::umask(077);
    const bool made = MakePrivateFolders(existing + "/a//b/");
    ::umask(oldMask);
    EXPECT_TRUE(made);
    EXPECT_EQ(ModeOf(existing), 0755u);
    EXPECT_EQ(ModeOf(existing + "/a"), 0700u);
    EXPECT_EQ(ModeOf(existing + "/a/b"), 0700u);
    EXPECT_TRUE(MakePrivateFolders(existing + "/a/b")) << "an existing folder counts as made";

    // An existing folder that another user may change is no place of the
    // user's own: the history and known recipients are not kept there.
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    // Write permission for the group is enough to refuse the folder (0775), and the sticky bit
    // does not excuse one open to everybody (01777). The modes are set with chmod because the
    // umask would trim those given to mkdir.
    for (const mode_t mode : {0777, 01777, 0775}) {
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        std::string problem;
        // Cleared in each round, so that an EPERM left by the round before cannot satisfy the
        // check below.
        errno = 0;
        EXPECT_FALSE(MakePrivateFolders(shared, &problem)) << mode;
        EXPECT_EQ(errno, EPERM);
        EXPECT_NE(problem.find("another user could change it"), std::string::npos) << problem;
    }

    WriteFile(dir / "file", "x");
    // A plain file is neither a folder itself nor a possible parent of one, and an empty path
    // names nothing to make.
    EXPECT_FALSE(MakePrivateFolders(dir / "file"));
    EXPECT_FALSE(MakePrivateFolders(dir / "file/below"));
    EXPECT_FALSE(MakePrivateFolders(""));
}

} // namespace
} // namespace parcelock
