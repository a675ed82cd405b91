// The programs' settings follow one trust rule: the user's file and its folder
// are the user's and no one else may write them; a file of defaults and its
// folder are root's alone. A file that breaks it is named and not read, and
// the user's file is never left where it would break it.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// Serves as both uid and gid of the other user. The expected reasons in kTrustCases spell the
// number out, so the two must change together.
constexpr uid_t kNobody = 65534;

// The user's file in user/, the defaults in admin/, both made sound first.
struct Files {
    std::string userFolder;
    std::string user;
    std::string adminFolder;
    std::string defaults;
};

// A case starts from two files that are both accepted; spoil then breaks one thing, so the
// expected skip has a single cause.
struct TrustCase {
    const char* name;
    std::function<void(const Files&)> spoil;
    const char* key;                    // what Key reads as
    std::optional<std::string> skipped; // the file named, "user" or "defaults"
    // {user}, {admin} and {away} mark folders whose paths are known only once the temporary folder
    // exists; the test fills them in.
    const char* detail;                 // the reason given
};

void PrintTo(const TrustCase& c, std::ostream* os)
{
    *os << c.name;
}

class TrustRule : public testing::TestWithParam<TrustCase> {};

// Key is in both files, so its value tells which was read: "user" while the user's file is
// accepted, "admin" when reading falls through to the defaults. When the defaults are the broken
// file, Key still reads "user", and only the list of skipped files shows that they were refused.
TEST_P(TrustRule, FileThatBreaksItIsNamedAndNotRead)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make files of defaults and give files to another user";
    }
    const TrustCase& c = GetParam();
    TempDir dir;
    const Files files{dir / "user", dir / "user/Parcelock.INI", dir / "admin",
                      dir / "admin/Parcelock.INI"};
    ASSERT_EQ(::mkdir(files.userFolder.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(files.adminFolder.c_str(), 0755), 0);
    WriteFile(files.user, "[System]\nKey=user\n");
    WriteFile(files.defaults, "[System]\nKey=admin\nOther=admin\n");
    ASSERT_EQ(::chmod(files.user.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(files.defaults.c_str(), 0644), 0);
    // A failed ASSERT inside Chmod or GiveAway only leaves that helper; this makes it end the test
    // too.
    ASSERT_NO_FATAL_FAILURE(c.spoil(files));

    const Profile profile(files.user, {files.defaults});
    EXPECT_EQ(profile.GetProfileString("System", "Key", "none"), c.key);
    const std::vector<SkippedSettingsFile> skipped = profile.SkippedFiles();
    if (!c.skipped) {
        // The message is evaluated only when the check fails, that is when the list has an entry,
        // so at(0) does not throw on an empty list.
        EXPECT_TRUE(skipped.empty()) << SkipReasonText(skipped.at(0));
        return;
    }
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0].path, *c.skipped == "user" ? files.user : files.defaults);
    EXPECT_EQ(skipped[0].reason, SkipReason::Untrusted);
    std::string detail = c.detail;
    // The away folder exists in one case only, which weakly_canonical allows. It is needed because
    // that case reaches the folder as admin/../away, while the reason names the resolved path.
    for (const auto& [name, folder] :
         {std::pair{"{user}", files.userFolder}, std::pair{"{admin}", files.adminFolder},
          std::pair{"{away}", std::filesystem::weakly_canonical(dir / "away").string()}}) {
        if (const std::size_t at = detail.find(name); at != std::string::npos) {
            detail.replace(at, std::string(name).size(), folder);
        }
    }
    EXPECT_EQ(SkipReasonText(skipped[0]), detail);
    EXPECT_EQ(profile.SkippedDefaultFiles().size(), *c.skipped == "defaults" ? 1u : 0u);
}

void Chmod(const std::string& path, mode_t mode)
{
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void GiveAway(const std::string& path)
{
    ASSERT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0);
}

const TrustCase kTrustCases[] = {
    {"Sound", [](const Files&) {}, "user", std::nullopt, ""},
    {"UserFolderForAll", [](const Files& f) { Chmod(f.userFolder, 0777); }, "admin", "user",
     "another user could change it: the folder {user} is writable by others (mode 0777)"},
    {"UserFolderOfAnother", [](const Files& f) { GiveAway(f.userFolder); }, "admin", "user",
     "another user could change it: the folder {user} is owned by another user (uid 65534)"},
    {"UserFileOfAnother", [](const Files& f) { GiveAway(f.user); }, "admin", "user",
     "another user could change it: it is owned by another user (uid 65534)"},
    {"UserFileOfTheGroup", [](const Files& f) { Chmod(f.user, 0660); }, "admin", "user",
     "another user could change it: it is writable by its group (mode 0660)"},
    {"DefaultsFolderForAll", [](const Files& f) { Chmod(f.adminFolder, 0777); }, "user", "defaults",
     "not the administrator's: the folder {admin} is writable by others (mode 0777)"},
    {"DefaultsOfAnOrdinaryUser", [](const Files& f) { GiveAway(f.defaults); }, "user", "defaults",
     "not the administrator's: it is owned by uid 65534, not by root"},
    {"DefaultsFolderOfAnOrdinaryUser", [](const Files& f) { GiveAway(f.adminFolder); }, "user",
     "defaults", "not the administrator's: the folder {admin} is owned by uid 65534, not by root"},
    {"DefaultsForTheGroup", [](const Files& f) { Chmod(f.defaults, 0664); }, "user", "defaults",
     "not the administrator's: it is writable by its group (mode 0664)"},
    // Root's link leads into a folder of another's: the file it reads is not root's alone.
    {"DefaultsLinkedIntoAFolderOfAnother",
     [](const Files& f) {
         const std::string away = f.adminFolder + "/../away";
         ASSERT_EQ(::mkdir(away.c_str(), 0755), 0);
         WriteFile(away + "/real.INI", "[System]\nKey=away\n");
         // real.INI stays root's, so the folder's owner alone must be enough to have the defaults
         // refused.
         GiveAway(away);
         ASSERT_EQ(::unlink(f.defaults.c_str()), 0);
         ASSERT_EQ(::symlink((away + "/real.INI").c_str(), f.defaults.c_str()), 0);
     },
     "user", "defaults",
     "not the administrator's: the folder {away} is owned by uid 65534, not by root"},
};

INSTANTIATE_TEST_SUITE_P(Profile, TrustRule, testing::ValuesIn(kTrustCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// Keeps the permission, set-id and sticky bits and drops the file type. A file that cannot be
// examined gives 0, which fails the comparisons with 0644 below.
mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// A file the program writes is never one it would refuse to read.
TEST(TrustRuleWrites, UsersFileIsNeverLeftForOthersToWrite)
{
    TempDir dir;
    const std::string fresh = dir / "fresh/Parcelock.INI";
    const Profile freshProfile(fresh, {}, Profile::Folder::MakePrivate);
    // With no mask a file created with 0666 would stay writable by all, so 0644 can only come from
    // the writing code. The mask belongs to the whole process and is put back before ASSERT_TRUE
    // can leave the test.
    const mode_t oldMask = ::umask(0);
    const bool written = freshProfile.WriteProfileString("System", "Key", "v");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(ModeOf(fresh), 0644u);
    EXPECT_EQ(freshProfile.GetProfileString("System", "Key"), "v");

    const std::string older = dir / "older.INI";
    WriteFile(older, "[System]\nKey=v\n");
    ASSERT_EQ(::chmod(older.c_str(), 0666), 0);
    const Profile olderProfile(older);
    EXPECT_EQ(olderProfile.GetProfileString("System", "Key", "none"), "none");
    // The key already holds v in the text. The write must still take effect on the file, since
    // that is what brings the mode from 0666 to 0644 and lets Profile read it again.
    ASSERT_TRUE(olderProfile.WriteProfileString("System", "Key", "v"));
    EXPECT_EQ(ModeOf(older), 0644u) << "the write leaves it writable by others";
    EXPECT_EQ(olderProfile.GetProfileString("System", "Key", "none"), "v");
}

TEST(TrustRuleWrites, NothingIsWrittenWhereOthersCouldChangeIt)
{
    TempDir dir;
    const std::string folder = dir / "shared";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // 01777 is the mode of /tmp: the sticky bit stops users from removing each other's files but
    // lets anyone create one, so it does not make the folder acceptable. mkdir alone would not do,
    // as the umask cuts its mode.
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string ini = folder + "/Parcelock.INI";
    // MakePrivate must not get round the rule for a folder that is already there.
    for (const Profile::Folder make : {Profile::Folder::Existing, Profile::Folder::MakePrivate}) {
        const Profile profile(ini, {}, make);
        EXPECT_FALSE(profile.WriteProfileString("System", "Key", "v"));
        EXPECT_FALSE(profile.WriteProfileList("System", "InFile", {"/a"}));
        // The bool forms only say that nothing was written; this one tells a refusal from other
        // failures.
        EXPECT_EQ(profile.TryWriteProfileList("System", "InFile", {"/a"}), WriteResult::Refused);
        EXPECT_FALSE(profile.DeleteProfileKey("System", "Key"));
    }
    EXPECT_EQ(ReadIfPresent(ini), std::nullopt);
}

} // namespace
} // namespace parcelock
