// The settings as one value: loaded from the user's file over the
// administrator's defaults, saved key by key so that every other line of the
// file stays, with the layer's fallbacks for values it cannot read.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// Flattens a list into one text, so that a recent list can be compared through the same string
// field as the single values. The separator goes before every path but the first: "/b" and "/a"
// give "/b|/a", and an empty list gives "".
std::string Joined(const std::vector<std::string>& paths)
{
    std::string text;
    for (const std::string& path : paths) {
        text += (text.empty() ? "" : "|") + path;
    }
    return text;
}

// An empty kind means the stored name matched no known cipher. It is tested before being
// dereferenced and becomes the word "unknown", which the table can expect like a real name.
const char* CipherName(const ContentCipherChoice& choice)
{
    return choice.kind ? ContentCipherSettingValue(*choice.kind) : "unknown";
}

// One row of the load table: the texts of the two files, a reader that picks one setting out of
// the loaded value, and the text it must give. An absent text differs from an empty one, since ""
// would still create a file.
struct LoadCase {
    const char* name;
    std::optional<std::string> user;     // nullopt: no user file
    std::optional<std::string> defaults; // nullopt: no file of defaults
    // A plain function pointer, so a reader can be a free function or a lambda without captures.
    // Turning every setting into text lets one test body serve switches, lists and ciphers alike.
    std::string (*read)(const UserSettings&);
    std::string expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// LoadCase. A failing case then prints its name instead of the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Reads the value in force after the user's file is laid over the defaults. AdminCertificate reads
// the defaults' own value, which must stay visible even when the user has set the same key.
std::string Certificate(const UserSettings& s)
{
    return s.certificateFile.effective.value;
}
std::string AdminCertificate(const UserSettings& s)
{
    return s.certificateFile.administrators.value;
}
// Puts both layers into one text with a slash between them, so "/u.cer" over "/a.cer" reads
// "/u.cer//a.cer"; the double slash is the separator followed by the path's own.
std::string Archive(const UserSettings& s)
{
    return s.archiveCertificate.effective.value + "/" + s.archiveCertificate.administrators.value;
}
std::string History(const UserSettings& s)
{
    return s.history ? "on" : "off";
}
std::string Journal(const UserSettings& s)
{
    return s.journal ? "on" : "off";
}
std::string NoNotice(const UserSettings& s)
{
    return s.dontShowAddExtension ? "yes" : "no";
}
// Gives the parsed cipher and then, in brackets, the text as stored, so a case checks both at
// once. With nothing stored it reads "DES-EDE3-CBC ()": the fallback shows in the kind, while the
// stored text stays empty.
std::string Cipher(const UserSettings& s)
{
    return std::string(CipherName(s.contentCipher)) + " (" + s.contentCipher.value + ")";
}
std::string Transport(const UserSettings& s)
{
    return s.keyTransport.kind ? KeyTransportSettingValue(*s.keyTransport.kind) : "unknown";
}
std::string Sources(const UserSettings& s)
{
    return Joined(s.recentSources);
}
std::string Targets(const UserSettings& s)
{
    return Joined(s.recentTargets);
}
std::string Geometry(const UserSettings& s)
{
    return s.windowGeometry;
}
std::string ViewerSize(const UserSettings& s)
{
    return s.historySize;
}
std::string LogName(const UserSettings& s)
{
    return s.saveLogAs;
}

class Load : public testing::TestWithParam<LoadCase> {};

// Writes the files a row asks for, loads them through a fresh store and compares the one setting
// the row reads. Every row also checks that the separate call for the administrator's recipient
// agrees with a full load, whatever setting the row is about.
TEST_P(Load, ReadsAsTheLayerDoes)
{
    const LoadCase& c = GetParam();
    TempDir dir;
    const std::string user = dir / "user.ini";
    const std::string defaults = dir / "defaults.ini";
    // Without a text the file is never created, yet its path is still handed to the profile. The
    // NoFiles rows depend on this: they show that a missing file counts as one without keys and is
    // no error.
    if (c.user) {
        WriteFile(user, *c.user);
    }
    if (c.defaults) {
        WriteFile(defaults, *c.defaults);
    }
    const Profile profile(user, {defaults});
    const SettingsStore store(profile);
    EXPECT_EQ(c.read(store.Load()), c.expected);
    // The administrator's recipient read alone is the one Load gives.
    EXPECT_EQ(store.AdministratorsCertificateFile(), AdminCertificate(store.Load()));
}

// Switches are on for any number but 0: "2x" reads as 2 and -1 is not 0, so both are on, while
// "yes" has no digits, reads as 0 and is off. In EmptyHistoryIsDefault the user's empty value
// hides the administrator's 0 and then falls back to the program's default, so the result is "on".
// In RecentWithoutGaps the empty key 1 and the absent keys are skipped, key 11 lies outside the
// range, and keys 2, 5, 6 and 10 give "/a|/b|/a|/c".
const LoadCase kLoadCases[] = {
    // Nothing stored: the programs' defaults.
    {"NoFilesCertificate", std::nullopt, std::nullopt, Certificate, ""},
    {"NoFilesHistoryOn", std::nullopt, std::nullopt, History, "on"},
    {"NoFilesJournalOn", std::nullopt, std::nullopt, Journal, "on"},
    {"NoFilesNoticeShown", std::nullopt, std::nullopt, NoNotice, "no"},
    {"NoFilesTripleDes", std::nullopt, std::nullopt, Cipher, "DES-EDE3-CBC ()"},
    {"NoFilesPkcs1", std::nullopt, std::nullopt, Transport, "RSAES-PKCS1-v1_5"},
    {"NoFilesNoRecent", std::nullopt, std::nullopt, Sources, ""},
    // The user's file over the defaults, key by key.
    {"UserCertificateWins", "[System]\nCertificateFile=/u.cer\n",
     "[System]\nCertificateFile=/a.cer\n", Certificate, "/u.cer"},
    {"AdministratorsCertificateKept", "[System]\nCertificateFile=/u.cer\n",
     "[System]\nCertificateFile=/a.cer\n", AdminCertificate, "/a.cer"},
    {"DefaultsCertificate", "[System]\nHistory=1\n", "[System]\nCertificateFile=/a.cer\n",
     Certificate, "/a.cer"},
    {"EmptyUserValueCounts", "[System]\nCertificateFile=\n", "[System]\nCertificateFile=/a.cer\n",
     Certificate, ""},
    {"ArchiveBothLayers", "[system]\narchivecertificate=/u.cer\n",
     "[System]\nArchiveCertificate=/a.cer\n", Archive, "/u.cer//a.cer"},
    {"DefaultsSwitchHistoryOff", std::nullopt, "[System]\nHistory=0\n", History, "off"},
    {"UserSwitchesHistoryOnAgain", "[System]\nHistory=1\n", "[System]\nHistory=0\n", History, "on"},
    {"JournalOff", "[System]\nJournal=0\n", std::nullopt, Journal, "off"},
    {"NoticeOff", "[System]\nDontShowAddExtension=1\n", std::nullopt, NoNotice, "yes"},
    {"OtherSectionIgnored", "[Other]\nHistory=0\n", std::nullopt, History, "on"},
    {"QuotedValueKeepsBlanks", "[System]\nSaveLogAs=\" /logs/a b.txt \"\n", std::nullopt, LogName,
     " /logs/a b.txt "},
    // Malformed numbers read as GetProfileInt reads them: an empty value is
    // the default, leading digits count, text without digits is 0.
    {"EmptyHistoryIsDefault", "[System]\nHistory=\n", "[System]\nHistory=0\n", History, "on"},
    {"HistoryWithoutDigitsIsOff", "[System]\nHistory=yes\n", std::nullopt, History, "off"},
    {"HistoryLeadingDigits", "[System]\nHistory=2x\n", std::nullopt, History, "on"},
    {"HistoryOverflowSaturates", "[System]\nHistory=99999999999999999999\n", std::nullopt, History,
     "on"},
    {"NoticeNegative", "[System]\nDontShowAddExtension=-1\n", std::nullopt, NoNotice, "yes"},
    {"NoticeWithoutDigits", "[System]\nDontShowAddExtension=on\n", std::nullopt, NoNotice, "no"},
    // A cipher's or transport's unknown name stays unknown, never a fallback.
    {"CipherAnyCase", "[System]\nContentCipher=aes-256-gcm\n", std::nullopt, Cipher,
     "AES-256-GCM (aes-256-gcm)"},
    {"CipherUnknown", "[System]\nContentCipher=RC4\n", "[System]\nContentCipher=AES-256-CBC\n",
     Cipher, "unknown (RC4)"},
    {"CipherFromDefaults", std::nullopt, "[System]\nContentCipher=AES-256-CBC\n", Cipher,
     "AES-256-CBC (AES-256-CBC)"},
    {"TransportOaep", "[System]\nKeyTransport=rsaes-oaep\n", std::nullopt, Transport, "RSAES-OAEP"},
    {"TransportUnknown", "[System]\nKeyTransport=RSA\n", std::nullopt, Transport, "unknown"},
    // Recent lists: keys 1 to 10, empty ones leave no gap, duplicates stay.
    {"RecentWithoutGaps",
     "[System]\nInFile1=\nInFile2=/a\nInFile5=/b\nInFile6=/a\nInFile10=/c\nInFile11=/never\n",
     std::nullopt, Sources, "/a|/b|/a|/c"},
    {"RecentTargetsApart", "[System]\nInFile1=/a\nOutFile1=/a.encrypt\n", std::nullopt, Targets,
     "/a.encrypt"},
    // A window's place is the user's alone.
    {"GeometryFromUser", "[System]\nWindowGeometry=20,40,740,400\n", std::nullopt, Geometry,
     "20,40,740,400"},
    {"GeometryNotFromDefaults", "[System]\nHistory=1\n", "[System]\nWindowGeometry=1,2,3,4\n",
     Geometry, ""},
    {"ViewerSizeNotFromDefaults", std::nullopt, "[System]\nHistorySize=800,600\n", ViewerSize, ""},
    {"ViewerSizeFromUser", "[System]\nHistorySize=800,600\n", "[System]\nHistorySize=1,1\n",
     ViewerSize, "800,600"},
    // A malformed place is kept as text: the window's own parser refuses it.
    {"GeometryMalformedKept", "[System]\nWindowGeometry=a,b\n", std::nullopt, Geometry, "a,b"},
};

// The lambda makes the row's name the last part of the test's name, in place of an index.
// GoogleTest needs these names to be unique within the table and made of letters, digits and
// underscores, which binds every new row.
INSTANTIATE_TEST_SUITE_P(Cases, Load, testing::ValuesIn(kLoadCases),
                         [](const testing::TestParamInfo<LoadCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The table above compares values only; this checks the path recorded beside each value.
// CertificateFile is set in the defaults alone, so both of its layers name that file, whereas
// ArchiveCertificate is set in both files and its layers name different ones.
TEST(LoadOrigin, TellsTheUsersFileFromTheDefaults)
{
    TempDir dir;
    const std::string user = dir / "user.ini";
    const std::string defaults = dir / "defaults.ini";
    WriteFile(user, "[System]\nArchiveCertificate=/u.cer\n");
    WriteFile(defaults, "[System]\nCertificateFile=/a.cer\nArchiveCertificate=/b.cer\n");
    const Profile profile(user, {defaults});
    const UserSettings settings = SettingsStore(profile).Load();
    EXPECT_EQ(settings.certificateFile.effective.file, defaults);
    EXPECT_EQ(settings.certificateFile.administrators.file, defaults);
    EXPECT_EQ(settings.archiveCertificate.effective.file, user);
    EXPECT_EQ(settings.archiveCertificate.administrators.file, defaults);
}

// The user's file before each save: comments, an unknown section and other keys.
const char kBefore[] = "; kept as written\n"
                       "[Unknown]\n"
                       "CertificateFile=/not/this.cer\n"
                       "[System]\n"
                       "CertificateFile=/old.cer\n"
                       "# a note\n"
                       "InFile1=/in1\n"
                       "InFile2=/in2\n"
                       "InFile3=/in3\n"
                       "InFile4=/in4\n"
                       "OutFile1=/out1\n"
                       "History=0\n"
                       "\n"
                       "[Later]\n"
                       "x=1\n";

// One row of the save table: a call on the store and the complete text the user's file must have
// afterwards. Comparing the whole file, not just the key, is what catches a save that disturbs a
// comment, another section or another key.
struct SaveCase {
    const char* name;
    // The result is true only for a successful save. The recent lists report a WriteResult
    // instead, so their rows pass it through Written.
    std::function<bool(const SettingsStore&)> save;
    std::string after;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

// kBefore with `from` replaced by `to`.
std::string Changed(const std::string& from, const std::string& to)
{
    std::string text = kBefore;
    // The text to replace must occur in kBefore: otherwise find gives npos and replace throws
    // while the table is still being built, before any test runs. Only the first match changes, so
    // a row gives the full line "CertificateFile=/old.cer" to pass over the key of the same name
    // under [Unknown].
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Folds the several outcomes of a write into the yes or no that a SaveCase returns. Tests that
// must tell Refused from Locked compare the WriteResult itself.
bool Written(WriteResult result)
{
    return result == WriteResult::Written;
}

class Save : public testing::TestWithParam<SaveCase> {};

// Starts each row from the same kBefore, makes one save and compares both files byte for byte. The
// defaults must come out untouched whatever is saved.
TEST_P(Save, WritesItsOwnKeysAlone)
{
    const SaveCase& c = GetParam();
    TempDir dir;
    const std::string user = dir / "user.ini";
    const std::string defaults = dir / "defaults.ini";
    // The defaults hold CertificateFile too, so a save or a forget that reached the
    // administrator's file would change this text and fail the last check.
    const std::string defaultsText = "[System]\nCertificateFile=/a.cer\n";
    WriteFile(user, kBefore);
    WriteFile(defaults, defaultsText);
    const Profile profile(user, {defaults});
    EXPECT_TRUE(c.save(SettingsStore(profile)));
    EXPECT_EQ(ReadIfPresent(user), c.after);
    EXPECT_EQ(ReadIfPresent(defaults), defaultsText);
}

// A key already under [System] is rewritten on its own line; a new one goes after the section's
// last key, here History=0, and before the blank line that precedes [Later]. Emptying and
// forgetting differ: the first leaves "CertificateFile=", which on loading still overrides the
// administrator's value, while the second removes the line so that the administrator's value shows
// again.
const SaveCase kSaveCases[] = {
    {"CertificateInPlace", [](const SettingsStore& s) { return s.SaveCertificateFile("/new.cer"); },
     Changed("CertificateFile=/old.cer\n", "CertificateFile=/new.cer\n")},
    {"CertificateEmptied", [](const SettingsStore& s) { return s.SaveCertificateFile(""); },
     Changed("CertificateFile=/old.cer\n", "CertificateFile=\n")},
    {"CertificateForgotten", [](const SettingsStore& s) { return s.ForgetCertificateFile(); },
     Changed("CertificateFile=/old.cer\n", "")},
    {"NoticeAfterLastKey", [](const SettingsStore& s) { return s.SaveDontShowAddExtension(true); },
     Changed("History=0\n", "History=0\nDontShowAddExtension=1\n")},
    {"NoticeBackOn", [](const SettingsStore& s) { return s.SaveDontShowAddExtension(false); },
     Changed("History=0\n", "History=0\nDontShowAddExtension=0\n")},
    {"LogNameQuotedWhenBlanksAtEnds",
     [](const SettingsStore& s) { return s.SaveSaveLogAs("/logs/a b.txt "); },
     Changed("History=0\n", "History=0\nSaveLogAs=\"/logs/a b.txt \"\n")},
    {"Geometry", [](const SettingsStore& s) { return s.SaveWindowGeometry("1,2,300,400"); },
     Changed("History=0\n", "History=0\nWindowGeometry=1,2,300,400\n")},
    {"ViewerSize", [](const SettingsStore& s) { return s.SaveHistorySize("800,600"); },
     Changed("History=0\n", "History=0\nHistorySize=800,600\n")},
    // The list's own keys only: a shorter list leaves the later keys, a path
    // that cannot be stored moves the rest up and empties the freed key.
    {"RecentSourcesShorter",
     [](const SettingsStore& s) {
         // The middle path holds a line break and would add a History key of its own if written as
         // it is. It is dropped, so "/n2" moves up to InFile2 and InFile3, freed by the move, is
         // emptied. InFile4 lies beyond the three paths given and keeps "/in4". The save still
         // counts as written.
         return Written(s.SaveRecentPaths(RecentList::Sources, {"/n1", "/bad\nHistory=1", "/n2"}));
     },
     Changed("InFile1=/in1\nInFile2=/in2\nInFile3=/in3\n", "InFile1=/n1\nInFile2=/n2\nInFile3=\n")},
    {"RecentTargetsAdded",
     [](const SettingsStore& s) {
         // OutFile1 exists and changes in place, but OutFile2 is new and lands after History=0.
         // The keys of one list therefore need not stand next to each other in the file.
         return Written(s.SaveRecentPaths(RecentList::Targets, {"/o1", "/o2"}));
     },
     Changed("OutFile1=/out1\nHistory=0\n", "OutFile1=/o1\nHistory=0\nOutFile2=/o2\n")},
    {"RecentAtMostTen",
     [](const SettingsStore& s) {
         // Twelve equal paths go in and keys 1 to 10 come out; the last two are left off without
         // failing the save. Equal paths are not merged.
         return Written(s.SaveRecentPaths(RecentList::Targets, std::vector<std::string>(12, "/o")));
     },
     Changed("OutFile1=/out1\nHistory=0\n",
             "OutFile1=/o\nHistory=0\nOutFile2=/o\nOutFile3=/o\nOutFile4=/o\nOutFile5=/o\n"
             "OutFile6=/o\nOutFile7=/o\nOutFile8=/o\nOutFile9=/o\nOutFile10=/o\n")},
};

INSTANTIATE_TEST_SUITE_P(Cases, Save, testing::ValuesIn(kSaveCases),
                         [](const testing::TestParamInfo<SaveCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// Two stores on one profile stand for two windows that each loaded the settings before the other
// saved. Saving key by key is what lets both changes survive: a save of the whole loaded value by
// the first store would bring "/old.cer" back.
TEST(SaveTogether, TwoWindowsKeepEachOthersKeys)
{
    TempDir dir;
    const std::string user = dir / "user.ini";
    WriteFile(user, "[System]\nCertificateFile=/old.cer\n");
    const Profile profile(user);
    const SettingsStore first(profile);
    const SettingsStore second(profile);
    // Both loaded before either saved: neither save may undo the other's.
    const UserSettings seenByFirst = first.Load();
    // Both loads have to come before the first save, or the stale view this test is about would
    // not arise.
    const UserSettings seenBySecond = second.Load();
    ASSERT_EQ(seenByFirst.certificateFile.effective.value, "/old.cer");
    ASSERT_TRUE(second.SaveCertificateFile("/second.cer"));
    // The key is not in the file, so the loaded switch is false and its negation saves true. The
    // first store still holds "/old.cer" in its loaded value at this point, after the second has
    // written "/second.cer".
    ASSERT_TRUE(first.SaveDontShowAddExtension(!seenByFirst.dontShowAddExtension));
    ASSERT_TRUE(Written(first.SaveRecentPaths(RecentList::Sources, {"/in"})));
    const UserSettings now = SettingsStore(profile).Load();
    EXPECT_EQ(now.certificateFile.effective.value, "/second.cer");
    EXPECT_TRUE(now.dontShowAddExtension);
    EXPECT_EQ(now.recentSources, std::vector<std::string>{"/in"});
    // The loaded settings are a copy: the value taken before the saves still shows the switch off,
    // although the file now has it on. A window sees another's change only by loading again.
    EXPECT_FALSE(seenBySecond.dontShowAddExtension);
}

// An empty path for the user's file leaves the profile with nothing to write to. Each kind of save
// must report that, and none may fall back to writing the defaults, which the last check compares
// byte for byte.
TEST(SaveFailure, ReportedAndTheFileUnchanged)
{
    TempDir dir;
    const std::string defaults = dir / "defaults.ini";
    WriteFile(defaults, "[System]\nCertificateFile=/a.cer\n");
    // No user file to write to, only defaults: every save is refused.
    const Profile profile(std::string(), {defaults});
    const SettingsStore store(profile);
    EXPECT_FALSE(store.SaveCertificateFile("/u.cer"));
    EXPECT_FALSE(store.ForgetCertificateFile());
    EXPECT_FALSE(store.SaveDontShowAddExtension(true));
    EXPECT_FALSE(store.SaveSaveLogAs("/log.txt"));
    EXPECT_FALSE(store.SaveWindowGeometry("1,2,3,4"));
    EXPECT_FALSE(store.SaveHistorySize("3,4"));
    // Refused, not Locked: no other writer is involved here, and a caller can tell the two apart
    // only through this result, since the other saves give a plain bool.
    EXPECT_EQ(store.SaveRecentPaths(RecentList::Sources, {"/in"}), WriteResult::Refused);
    EXPECT_EQ(ReadIfPresent(defaults), "[System]\nCertificateFile=/a.cer\n");
}

// Written as it is, the value would end its line after "/x.cer" and start a second key,
// AllowUserRecipient=1. The save is refused as a whole and not cut at the break, so the old
// certificate stays. A recent list differs: it drops such a path and stores the others.
TEST(SaveFailure, ALineBreakInAValueIsRefused)
{
    TempDir dir;
    const std::string user = dir / "user.ini";
    WriteFile(user, "[System]\nCertificateFile=/old.cer\n");
    const Profile profile(user);
    EXPECT_FALSE(SettingsStore(profile).SaveCertificateFile("/x.cer\nAllowUserRecipient=1"));
    EXPECT_EQ(ReadIfPresent(user), "[System]\nCertificateFile=/old.cer\n");
}

// Plays a second writer by holding the lock file while two saves are tried. Both have to give up
// and leave the file as it was, with Locked as the reason where the call can tell it.
TEST(SaveFailure, ALockHeldByAnotherWriterLeavesTheListsUnwritten)
{
    const test::HangGuard guard("a save waiting for a held lock");
    TempDir dir;
    const std::string user = dir / "user.ini";
    WriteFile(user, "[System]\nInFile1=/old\n");
    // The name has to match the lock file the profile uses for user.ini: a leading dot and the
    // ending ".lock", in the same folder. With any other name the saves would meet no lock and
    // succeed. The descriptor lives to the end of the test, so the lock is held across both saves.
    const UniqueFd other(
        ::open((dir / ".user.ini.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    // A flock lock belongs to the open file description, so a second open of the same file
    // conflicts even within one process and no child process is needed. LOCK_NB makes this step
    // fail at once instead of waiting if the lock is already taken.
    ASSERT_TRUE(other && ::flock(other.get(), LOCK_EX | LOCK_NB) == 0);
    Profile profile(user);
    // Shortens the wait to 50 milliseconds, so that each blocked save gives up quickly. It has to
    // be set before the saves, which is why this profile is not const.
    profile.SetLockWait({std::chrono::milliseconds(50), [] { return false; }});
    EXPECT_EQ(SettingsStore(profile).SaveRecentPaths(RecentList::Sources, {"/new"}),
              WriteResult::Locked);
    EXPECT_FALSE(SettingsStore(profile).SaveSaveLogAs("/log.txt"));
    EXPECT_EQ(ReadIfPresent(user), "[System]\nInFile1=/old\n");
}

// One row of the origins table: whether the user's recipient counts in the run, the key to look
// up, and the value, file and enforcement mark its entry must have.
struct OriginCase {
    const char* name;
    bool userRecipient;
    const char* key;
    // An empty text means that neither file sets the key. The expected file is then empty as well,
    // and fromUser plays no part.
    const char* value;
    bool fromUser; // else from the defaults
    bool enforcement;
};

void PrintTo(const OriginCase& c, std::ostream* os)
{
    *os << c.name;
}

class Origins : public testing::TestWithParam<OriginCase> {};

// Both files set the same four keys to different values, so the value and the path together show
// which layer won. Each row then looks up its one key in the full list of origins.
TEST_P(Origins, NameTheFileEachValueComesFrom)
{
    const OriginCase& c = GetParam();
    TempDir dir;
    const std::string user = dir / "user.ini";
    const std::string defaults = dir / "defaults.ini";
    // The user's file also sets what only the administrator may set.
    WriteFile(user, "[System]\nCertificateFile=/u.cer\nContentCipher=AES-256-GCM\n"
                    "AllowUserRecipient=1\nMinimumRsaBits=1024\n");
    WriteFile(defaults, "[System]\nCertificateFile=/a.cer\nContentCipher=AES-256-CBC\n"
                        "AllowUserRecipient=0\nMinimumRsaBits=3072\n");
    const Profile profile(user, {defaults});
    const std::vector<SettingOrigin> origins =
        SettingsStore(profile).RunSettingOrigins(c.userRecipient);
    // The exact count makes adding or dropping a reported setting a deliberate change here. It is
    // an ASSERT because front and back below must not be called on an empty list.
    ASSERT_EQ(origins.size(), 11U);
    EXPECT_EQ(origins.front().key, "CertificateFile");
    EXPECT_EQ(origins.back().key, "MinimumRsaBits");
    for (const SettingOrigin& origin : origins) {
        if (origin.key == c.key) {
            EXPECT_EQ(origin.value, c.value);
            // The empty value is tested first, so a key set nowhere expects no file at all; only
            // then does fromUser choose between the two paths.
            EXPECT_EQ(origin.file, c.value[0] == '\0' ? "" : c.fromUser ? user : defaults);
            EXPECT_EQ(origin.enforcement, c.enforcement);
            // Leaves at the first entry with the key, so the failure after the loop is reached
            // only when the key is missing from the list. Without it a misspelt key in a row would
            // pass unnoticed.
            return;
        }
    }
    ADD_FAILURE() << "no key " << c.key;
}

// The flag moves the recipient alone: with false, CertificateFile comes from the defaults as
// "/a.cer" although the user's file sets "/u.cer", while ContentCipher still comes from the user.
// Keys marked as enforcement ignore the user's file in any case: MinimumRsaBits stays 3072 against
// the user's 1024, and AllowUserRecipient stays 0 against the user's 1. An unset rule keeps its
// mark, with an empty value and file.
const OriginCase kOriginCases[] = {
    {"UsersRecipient", true, "CertificateFile", "/u.cer", true, false},
    {"AdministratorsRecipientOnly", false, "CertificateFile", "/a.cer", false, false},
    {"CipherFromUser", false, "ContentCipher", "AES-256-GCM", true, false},
    {"UnsetKey", true, "Journal", "", false, false},
    {"RuleFromDefaultsAlone", true, "AllowUserRecipient", "0", false, true},
    {"RuleNotFromUser", true, "MinimumRsaBits", "3072", false, true},
    {"UnsetRule", true, "RecipientFingerprint", "", false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, Origins, testing::ValuesIn(kOriginCases),
                         [](const testing::TestParamInfo<OriginCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
