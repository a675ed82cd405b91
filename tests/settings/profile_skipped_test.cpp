// Settings files that exist but are not read are named with the reason, and a
// symbolic link of another user's is never followed, for reading or writing.

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::RunInChild;
using test::TempDir;
using test::WriteFile;

// Checks which settings files a Profile declines to read, how it reports them, and that writes
// obey the same rule about links. A table sets up one kind of file per case and compares the
// reported reason with what a read returns, so report and behaviour must agree. Permission errors
// are tested in a child process without root's rights, and the texts for each reason are tested on
// hand-made records. The last two tests try to write through a link of another user and with no
// user file, then look for anything left behind.
const char kVictim[] = "[System]\nKey=victim\n";

// Falls back to 65534 where the system has no account of that name, as getpwnam then returns null.
uid_t NobodyId()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// A link at path to target that belongs to another user (nobody).
void MakeForeignLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    // lchown changes the link itself, where chown would follow it and change the target or fail on
    // a dangling one. A group of -1 leaves the group as it is. A failed ASSERT only leaves this
    // function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(::lchown(path.c_str(), NobodyId(), static_cast<gid_t>(-1)), 0);
}

// One kind of file to set up. make receives the folder as well as the path, so that it can place a
// link's target beside the link.
struct SkipCase {
    const char* name;
    std::function<void(const TempDir& dir, const std::string& path)> make;
    std::optional<SkipReason> reason; // nullopt: not named (read, or missing)
    const char* key;                  // what Key reads as
};

TEST(SkippedFiles, NamesEachFileThatIsThereButNotRead)
{
    // Giving a file or link to another user takes root's rights, so the whole table is skipped
    // without them.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    // A link of the user's own is followed and its target judged: a file is read, a device is
    // NotRegular, and a dangling link counts as missing and is not reported. A link of another
    // user is reported even when it leads nowhere, so its owner is what counts, not its target.
    // The Fifo case has no writer at the other end, where an ordinary blocking open for reading
    // would wait for ever.
    const SkipCase cases[] = {
        {"Missing", [](const TempDir&, const std::string&) {}, std::nullopt, "DEFAULT"},
        {"Regular", [](const TempDir&, const std::string& p) { WriteFile(p, kVictim); },
         std::nullopt, "victim"},
        {"TooLarge",
         [](const TempDir&, const std::string& p) {
             // The key stands at the very start and the filler takes the file 20 bytes past the
             // limit. Reading DEFAULT therefore shows that a file too large is left out whole, not
             // cut off at the limit.
             WriteFile(p, std::string(kVictim) + std::string(kMaxProfileBytes, ';'));
         },
         SkipReason::TooLarge, "DEFAULT"},
        {"Folder",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); },
         SkipReason::NotRegular, "DEFAULT"},
        {"Fifo",
         [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         SkipReason::NotRegular, "DEFAULT"},
        {"OwnLinkToFile",
         [](const TempDir& d, const std::string& p) {
             WriteFile(d / "real.ini", kVictim);
             // A relative target is looked up from the folder of the link, not from the current
             // one.
             ASSERT_EQ(::symlink("real.ini", p.c_str()), 0);
         },
         std::nullopt, "victim"},
        {"OwnDanglingLink",
         [](const TempDir&, const std::string& p) {
             ASSERT_EQ(::symlink("nowhere", p.c_str()), 0);
         },
         std::nullopt, "DEFAULT"},
        {"OwnLinkToDevice",
         [](const TempDir&, const std::string& p) {
             ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0);
         },
         SkipReason::NotRegular, "DEFAULT"},
        {"ForeignLinkToFile",
         [](const TempDir& d, const std::string& p) {
             WriteFile(d / "real.ini", kVictim);
             MakeForeignLink(d / "real.ini", p);
         },
         SkipReason::ForeignLink, "DEFAULT"},
        {"ForeignDanglingLink",
         [](const TempDir& d, const std::string& p) { MakeForeignLink(d / "nowhere", p); },
         SkipReason::ForeignLink, "DEFAULT"},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ini = dir / "Parcelock.INI";
        // The ASSERTs inside the lambdas return from the lambda only; this wrapper makes such a
        // failure end the test.
        ASSERT_NO_FATAL_FAILURE(c.make(dir, ini));
        // The file under test serves as a default file. user.ini is never made, and as a missing
        // file it must not be reported, so at most one entry can appear.
        const Profile profile(dir / "user.ini", {ini});
        const std::vector<SkippedSettingsFile> skipped = profile.SkippedFiles();
        if (c.reason) {
            ASSERT_EQ(skipped.size(), 1u);
            EXPECT_EQ(skipped[0].path, ini);
            EXPECT_EQ(skipped[0].reason, *c.reason);
        } else {
            EXPECT_TRUE(skipped.empty());
        }
        EXPECT_EQ(profile.GetProfileString("System", "Key", "DEFAULT"), c.key);
    }
}

// The reason a user meets: permission, seen by a user the mode binds.
TEST(SkippedFiles, UnreadableFileCarriesTheSystemReason)
{
    TempDir dir;
    // The child gives up its rights and must still be able to enter the folder, so that the EACCES
    // it meets comes from the mode of the file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string ini = dir / "Parcelock.INI";
    WriteFile(ini, kVictim);
    ASSERT_EQ(::chmod(ini.c_str(), 0), 0);
    // Root may read a file of mode 0, so the check needs an ordinary user. It runs in a child
    // because rights given up in this process would be lost to the tests that follow.
    const int status = RunInChild([&] {
        if (!test::BecomeUnprivileged()) {
            return 8;
        }
        const std::vector<SkippedSettingsFile> skipped = SkippedSettingsFiles({ini});
        if (skipped.size() != 1 || skipped[0].reason != SkipReason::Unreadable ||
            skipped[0].systemError != EACCES) {
            return 1;
        }
        return SkipReasonText(skipped[0]) == "cannot be read: Permission denied" ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: not named as unreadable, 2: wrong text, 8: could not drop root";
}

TEST(SkippedFiles, ReasonTexts)
{
    // A system error of 0 adds nothing after "cannot be read", while EIO adds a colon and the
    // system's own text. For Untrusted the fourth field is the whole message.
    const struct {
        SkippedSettingsFile file;
        const char* text;
    } cases[] = {
        {{"/a", SkipReason::TooLarge, 0, ""}, "larger than 1 MiB"},
        {{"/a", SkipReason::NotRegular, 0, ""}, "not a regular file"},
        {{"/a", SkipReason::ForeignLink, 0, ""}, "a symbolic link that belongs to another user"},
        {{"/a", SkipReason::Unreadable, EIO, ""}, "cannot be read: Input/output error"},
        {{"/a", SkipReason::Unreadable, 0, ""}, "cannot be read"},
        {{"/a", SkipReason::Untrusted, 0,
          "not the administrator's: it is owned by uid 7, not by root"},
         "not the administrator's: it is owned by uid 7, not by root"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkipReasonText(c.file), c.text);
}

// A link planted by another user must not lead a write into the user's files:
// the write is refused and the file it leads to stays as it was.
TEST(ForeignLink, IsNeverWrittenThrough)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a link to another user";
    }
    TempDir dir;
    // The target has a folder of its own, so a lock or temporary file made beside it shows up in
    // the listing below.
    TempDir home;
    const std::string victim = home / "victim.ini";
    WriteFile(victim, kVictim);
    const std::string ini = dir / "Parcelock.INI";
    ASSERT_NO_FATAL_FAILURE(MakeForeignLink(victim, ini));

    const Profile profile(ini);
    EXPECT_EQ(profile.GetProfileString("System", "Key", "DEFAULT"), "DEFAULT");
    EXPECT_FALSE(profile.WriteProfileString("System", "CertificateFile", "/x.cer"));
    EXPECT_FALSE(profile.WriteProfileList("System", "InFile", {"/a", "/b"}));
    // The free function is held to the same rule as the Profile methods, and here it aims at the
    // very key the target already has.
    EXPECT_FALSE(WriteProfileString(ini, "System", "Key", "changed"));
    EXPECT_EQ(ReadIfPresent(victim), kVictim);
    EXPECT_EQ(test::ListFolder(home.path()), std::vector<std::string>{"victim.ini"})
        << "a lock file or temporary was left beside the victim";

    // The same link made by the user is the user's choice, and is followed.
    ASSERT_EQ(::lchown(ini.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    // Only the owner of the link has changed since the refusals above, so the owner alone decided
    // them. The write then lands in victim.ini itself, which shows that it went through the link.
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "victim");
    EXPECT_TRUE(profile.WriteProfileString("System", "Key", "changed"));
    EXPECT_EQ(GetProfileString(victim, "System", "Key"), "changed");
}

TEST(NoUserFile, WritesAreRefusedAndLeaveNothing)
{
    TempDir dir;
    TempDir work;
    const std::string defaults = dir / "defaults.ini";
    WriteFile(defaults, kVictim);
    // No lock file may appear in the current folder either.
    const std::string previous = std::filesystem::current_path();
    // A lock or temporary name built from a path without a folder would land in the current
    // folder. Moving to an empty one makes such a file visible. The setting holds for the whole
    // process, so it is put back before the checks.
    std::filesystem::current_path(work.path());
    const Profile profile("", {defaults});
    // Without a user file, reads still reach the defaults, while both kinds of write are refused
    // and do not fall through to the default file.
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "victim");
    EXPECT_FALSE(profile.WriteProfileString("System", "Key", "x"));
    EXPECT_FALSE(profile.WriteProfileList("System", "InFile", {"/a"}));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(test::ListFolder(work.path()).empty());
    EXPECT_EQ(ReadIfPresent(defaults), kVictim);
}

} // namespace
} // namespace parcelock
