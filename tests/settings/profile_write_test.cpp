// Writing keys: one line changes, every other byte of the file stays; unsafe
// values and unwritable places leave the file as it was.

#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>
#include <ostream>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::BecomeUnprivileged;
using test::FileAndLock;
using test::ListFolder;
using test::ReadIfPresent;
using test::RunInChild;
using test::TempDir;
using test::WriteFile;

// before and after are the whole file, byte for byte; value is also what must read back, even
// where the stored text carries extra quotes.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    const char* section;
    const char* key;
    // Reading strips blanks at the ends and then one pair of enclosing quotes, so a value that
    // begins and ends with a quote is stored with a second pair: "a" as ""a"". A lone quote, or
    // quotes inside the value, are stored as they are.
    std::string value;
    // Where the last line lacks its break, one is added before the new text. After a lone CR only
    // LF is added, so A=1\r becomes A=1\r\n and the new line follows.
    std::string after;
};

// Names the case in test output.
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class WriteString : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteString, ChangesOneLineOnly)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    if (c.before) {
        WriteFile(ini, *c.before);
    }
    ASSERT_TRUE(WriteProfileString(ini, c.section, c.key, c.value));
    EXPECT_EQ(ReadIfPresent(ini), c.after);
    // DEFAULT tells an empty stored value from a missing key: in EmptyValue the line Key= must
    // read as empty text and not as the default.
    EXPECT_EQ(GetProfileString(ini, c.section, c.key, "DEFAULT"), c.value);
    // The lock file stays in the folder after a write and is expected here; a temporary file is
    // not.
    EXPECT_EQ(ListFolder(dir.path()), FileAndLock("Parcelock.INI")) << "temporary file left";
}

// Section and key match without regard to case, and a replaced line keeps its own spelling: "  KEY
// = old value " becomes "  KEY = new", losing only the blank after the old value. With two lines
// of the same key the first is changed. A new key goes below the last key line of the first
// matching section, so in NewKeyAfterLastKeyLine it follows B=2 and stays above the blank line and
// "; tail". Added lines take the file's line ending.
const WriteCase kWriteCases[] = {
    {"CreatesFile", std::nullopt, "System", "Key", "v", "[System]\nKey=v\n"},
    {"EmptyFile", "", "System", "Key", "v", "[System]\nKey=v\n"},
    {"AddsSectionAtEnd", "; settings\n[Other]\nA=1\n", "System", "Key", "v",
     "; settings\n[Other]\nA=1\n[System]\nKey=v\n"},
    {"AddsSectionAfterUnterminatedLine", "[Other]\nA=1", "System", "Key", "v",
     "[Other]\nA=1\n[System]\nKey=v\n"},
    {"AddsSectionInCrLfStyle", "[Other]\r\nA=1\r\n", "System", "Key", "v",
     "[Other]\r\nA=1\r\n[System]\r\nKey=v\r\n"},
    {"ReplacesKeepingSpellingAndCrLf",
     "; head\r\n[Other]\r\nKey=o\r\n[system]\r\n  KEY = old value \r\nZ=1\r\n\r\n", "System", "Key",
     "new", "; head\r\n[Other]\r\nKey=o\r\n[system]\r\n  KEY = new\r\nZ=1\r\n\r\n"},
    {"ReplacesUnterminatedLastLine", "[System]\nKey=old", "System", "Key", "new",
     "[System]\nKey=new"},
    {"ReplacesFirstOfTwo", "[System]\nKey=1\nKey=2\n", "System", "Key", "v",
     "[System]\nKey=v\nKey=2\n"},
    {"ReplacesEmptyValue", "[System]\nKey=\nB=2\n", "System", "Key", "v", "[System]\nKey=v\nB=2\n"},
    {"NewKeyAfterLastKeyLine", "[System]\nA=1\n; note\nB=2\n\n; tail\n[Next]\nC=3\n", "System",
     "Key", "v", "[System]\nA=1\n; note\nB=2\nKey=v\n\n; tail\n[Next]\nC=3\n"},
    {"NewKeyInEmptySectionCrLf", "[System]\r\n[Next]\r\nC=3\r\n", "System", "Key", "v",
     "[System]\r\nKey=v\r\n[Next]\r\nC=3\r\n"},
    {"NewKeyAfterUnterminatedLine", "[System]\nA=1", "System", "Key", "v",
     "[System]\nA=1\nKey=v\n"},
    {"NewKeyGoesToFirstSection", "[System]\nA=1\n[System]\nB=2\n", "System", "Key", "v",
     "[System]\nA=1\nKey=v\n[System]\nB=2\n"},
    {"EmptyValue", "[System]\nKey=old\n", "System", "Key", "", "[System]\nKey=\n"},
    {"Utf8StoredAsGiven", std::nullopt, "System", "SaveLogAs", "/hjem/l\xC3\xB8nn \xC3\x86.txt",
     "[System]\nSaveLogAs=/hjem/l\xC3\xB8nn \xC3\x86.txt\n"},
    // A value that would lose its quotes or blanks when read goes in an extra pair.
    {"QuotedValueGetsExtraPair", std::nullopt, "System", "SaveLogAs", "\"/hjem/l\xC3\xB8nn.txt\"",
     "[System]\nSaveLogAs=\"\"/hjem/l\xC3\xB8nn.txt\"\"\n"},
    {"EmptyQuotesGetExtraPair", std::nullopt, "System", "Key", "\"\"", "[System]\nKey=\"\"\"\"\n"},
    {"LeadingBlanksQuoted", "[System]\nKey = old\n", "System", "Key", "  lead",
     "[System]\nKey = \"  lead\"\n"},
    {"TrailingTabQuoted", std::nullopt, "System", "Key", "tail\t", "[System]\nKey=\"tail\t\"\n"},
    {"QuoteAtOneEndStoredBare", std::nullopt, "System", "Key", "\"open", "[System]\nKey=\"open\n"},
    {"LoneQuoteStoredBare", std::nullopt, "System", "Key", "\"", "[System]\nKey=\"\n"},
    {"InnerQuotesStoredBare", std::nullopt, "System", "Key", "a \"b\" c",
     "[System]\nKey=a \"b\" c\n"},
    {"ReplacesQuotedValue", "[System]\nKey=\"/old path\"\n", "System", "Key", "/new",
     "[System]\nKey=/new\n"},
    // A CR left alone at the end stays where it was, outside the value.
    {"ReplacesBeforeLoneCrAtEnd", "[System]\nKey=old\r", "System", "Key", "new",
     "[System]\nKey=new\r"},
    {"NewKeyAfterLoneCrAtEnd", "[System]\nA=1\r", "System", "Key", "v", "[System]\nA=1\r\nKey=v\n"},
    {"NewSectionAfterLoneCrAtEnd", "[Other]\nA=1\r", "System", "Key", "v",
     "[Other]\nA=1\r\n[System]\nKey=v\n"},
    {"KeepsUtf8Mark", "\xEF\xBB\xBF[System]\nKey=old\n", "System", "Key", "new",
     "\xEF\xBB\xBF[System]\nKey=new\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, WriteString, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(WriteInt, StoresDecimalText)
{
    TempDir dir;
    const Profile profile((dir / "Parcelock.INI"));
    ASSERT_TRUE(profile.WriteProfileInt("System", "DontShowAddExtension", 1));
    ASSERT_TRUE(profile.WriteProfileInt("System", "Counter", -12));
    EXPECT_EQ(ReadIfPresent(profile.path()), "[System]\nDontShowAddExtension=1\nCounter=-12\n");
    EXPECT_EQ(profile.GetProfileInt("System", "Counter", 0), -12);
}

TEST(WriteRefused, LineBreaksAndNulNeverReachTheFile)
{
    const std::string before = "[System]\r\nInFile1=/data/a.txt\r\n";
    // Stored raw, the first value would give the file a CertificateFile line of its own. The last
    // needs its length, 6 + 1 + 29 = 36 characters, because a string built from the bare literal
    // would end at the NUL and be an ordinary, accepted path.
    const std::string values[] = {
        "/tmp/x\nCertificateFile=/tmp/evil.cer",
        "/tmp/x\r\nCertificateFile=/tmp/evil.cer",
        "/tmp/x\r",
        std::string("/tmp/x\0CertificateFile=/tmp/evil.cer", 36),
    };
    for (const std::string& value : values) {
        TempDir dir;
        const std::string ini = (dir / "Parcelock.INI");
        WriteFile(ini, before);
        // InFile1 has a line to replace and InFile2 would need a new one, so both ways of changing
        // the text must refuse; New.INI below covers creating the file.
        EXPECT_FALSE(WriteProfileString(ini, "System", "InFile1", value));
        EXPECT_FALSE(WriteProfileString(ini, "System", "InFile2", value));
        EXPECT_EQ(ReadIfPresent(ini), before);
        EXPECT_EQ(GetProfileString(ini, "System", "CertificateFile"), "");

        const std::string fresh = (dir / "New.INI");
        EXPECT_FALSE(WriteProfileString(fresh, "System", "InFile1", value));
        EXPECT_FALSE(ReadIfPresent(fresh).has_value()) << "refused write created the file";
    }
}

TEST(WriteRefused, NamesThatWouldReadBackDifferently)
{
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    const std::string before = "[System]\nA=1\n";
    WriteFile(ini, before);
    struct Names {
        const char* section;
        const char* key;
    };
    // A=B would give the line A=B=x, which splits at its first equals sign into key A; ;A would be
    // a comment and [A] a section header; a name with a line break would spread over two lines.
    // Empty and blank names leave nothing to look up.
    for (const Names& n : {Names{"System", "A=B"}, Names{"System", ";A"}, Names{"System", "[A]"},
                           Names{"System", ""}, Names{"System", "  "}, Names{"", "A"},
                           Names{"Sys\ntem", "A"}, Names{"System", "A\r\nB"}}) {
        EXPECT_FALSE(WriteProfileString(ini, n.section, n.key, "x")) << n.section << "/" << n.key;
    }
    EXPECT_EQ(ReadIfPresent(ini), before);
}

TEST(WritePermissions, KeepsModeOfExistingFileAndUmaskForNewOne)
{
    TempDir dir;
    const std::string existing = (dir / "Existing.INI");
    WriteFile(existing, "[System]\nA=1\n");
    // 0640 differs from both the usual 0644 of a new file and the 0600 of a temporary one, so the
    // mode can only have been carried over.
    ASSERT_EQ(::chmod(existing.c_str(), 0640), 0);
    ASSERT_TRUE(WriteProfileString(existing, "System", "A", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(existing.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string fresh = (dir / "Fresh.INI");
    // A new file starts from 0644, and the mask 027 takes away the others' read bit: 0644 & ~027 =
    // 0640.
    const mode_t oldMask = ::umask(027);
    const bool written = WriteProfileString(fresh, "System", "A", "1");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WritePermissions, AnAdministratorKeepsTheUsersOwnership)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can write another user's file and keep its owner";
    }
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    WriteFile(ini, "[System]\nA=1\n");
    // The write puts a new file in the old one's place. Made by root, it would be root's, and the
    // user could no longer read a 0600 file, so owner and group must be carried over with the
    // mode.
    ASSERT_EQ(::chown(ini.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
    ASSERT_TRUE(WriteProfileString(ini, "System", "A", "2"));
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadIfPresent(ini), "[System]\nA=2\n");
}

TEST(WriteRefused, AFilePutInPlaceOfTheOneReadIsNotReplaced)
{
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    WriteFile(ini, "[System]\nA=1\n");
    // Another program (not one of ours, which take the lock) swaps the file
    // after it was read, just before the new one would take its name.
    test_point::beforeReplacingExpected = [](const std::string& destination) {
        // The swap has to be a rename: it puts a different file under the name, where writing into
        // the old one would only change its text.
        WriteFile(destination + ".theirs", "[System]\nA=theirs\n");
        ::rename((destination + ".theirs").c_str(), destination.c_str());
    };
    const bool written = WriteProfileString(ini, "System", "A", "2");
    // The hook is global; left set, it would swap files under later tests that write.
    test_point::beforeReplacingExpected = nullptr;
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadIfPresent(ini), "[System]\nA=theirs\n");
    EXPECT_EQ(ListFolder(dir.path()), FileAndLock("Parcelock.INI"));
}

TEST(WriteThroughLink, ReplacesTheTargetAndKeepsTheLink)
{
    TempDir dir;
    const std::string real = (dir / "real.ini");
    const std::string link = (dir / "Parcelock.INI");
    WriteFile(real, "[System]\nA=1\n");
    // The target is relative and is to be taken from the link's folder, not from the working
    // folder of the test.
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(WriteProfileString(link, "System", "A", "2"));
    struct stat st {};
    // lstat looks at the link itself. A new file renamed onto the link's own path would show here
    // as a regular file.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadIfPresent(real), "[System]\nA=2\n");
    // The lock belongs with the file that is replaced.
    EXPECT_EQ(ListFolder(dir.path()),
              (std::vector<std::string>{".real.ini.lock", "Parcelock.INI", "real.ini"}));
}

TEST(WriteFails, ReadOnlyFolderLeavesFileUnchanged)
{
    TempDir dir;
    const std::string folder = (dir / "ro");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string ini = folder + "/Parcelock.INI";
    const std::string before = "[System]\r\nInFile1=/a\r\n";
    WriteFile(ini, before);
    // The file itself is writable; only the folder is not.
    ASSERT_EQ(::chmod(ini.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // Lets the unprivileged child pass through the temporary folder; without that its writes would
    // fail for a reason the test is not about.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    // Root ignores folder permissions, and a process that gave up root cannot take it back, so the
    // writes run in a child.
    const int status = RunInChild([&] {
        if (!BecomeUnprivileged()) {
            return 3;
        }
        const bool existing = WriteProfileString(ini, "System", "InFile1", "/b");
        const bool fresh = WriteProfileInt(folder + "/New.INI", "System", "A", 1);
        return (existing || fresh) ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "1: a write reported success, 3: could not drop privileges";
    EXPECT_EQ(ReadIfPresent(ini), before);
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"Parcelock.INI"});
}

TEST(WriteFails, ParentIsAFile)
{
    TempDir dir;
    const std::string notFolder = (dir / "plain");
    WriteFile(notFolder, "data");
    EXPECT_FALSE(WriteProfileString(notFolder + "/Parcelock.INI", "System", "A", "1"));
    EXPECT_EQ(ReadIfPresent(notFolder), "data");
}

TEST(WriteFails, FailedWriteOfNewFileLeavesNoFileBehind)
{
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    const std::string before = "[System]\nA=1\n";
    WriteFile(ini, before);
    const std::string fresh = (dir / "Fresh.INI");
    // A file size limit below the new text makes the write of the new file
    // fail half-way, whoever runs the test.
    const int status = RunInChild([&] {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // write return an error, which the code under test must handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The header [System] alone takes 8 bytes, so no text with a key fits. The limit cannot be
        // raised again by an ordinary user, hence the child.
        const rlimit limit{8, 8};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return 3;
        }
        const std::string longValue(64, 'x');
        const bool existing = WriteProfileString(ini, "System", "B", longValue);
        const bool created = WriteProfileString(fresh, "System", "B", longValue);
        return (existing || created) ? 1 : 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadIfPresent(ini), before);
    // Both lock files stay, though Fresh.INI itself was never made; its temporary file must be
    // gone.
    EXPECT_EQ(
        ListFolder(dir.path()),
        (std::vector<std::string>{".Fresh.INI.lock", ".Parcelock.INI.lock", "Parcelock.INI"}));
}

} // namespace
} // namespace parcelock
