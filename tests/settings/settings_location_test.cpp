// Where the settings, their defaults and the log mirror live: beside a program
// whose folder is the user's own, else in the user's XDG folders with the
// files beside a trusted program and in /etc as defaults; nothing from a
// folder that another user may change.

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/private_folder.h"
#include "settings/settings_location.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::RunInChild;
using test::TempDir;
using test::WriteFile;

// An OwnWritable folder keeps the settings and the log beside the program, a Trusted one lends its
// file as defaults when the user has folders elsewhere, and nothing in an Untrusted one is used.
constexpr FolderTrust kOwn = FolderTrust::OwnWritable;
constexpr FolderTrust kTrusted = FolderTrust::Trusted;
constexpr FolderTrust kUntrusted = FolderTrust::Untrusted;

// The environment is made up from these strings and trust is the answer given for the program's
// folder, so the rule is tested without any folder on disk.
struct RuleCase {
    const char* name;
    std::string programFolder;
    FolderTrust trust;
    std::string home;
    std::string xdgConfigHome;
    std::string xdgStateHome;
    std::string systemRoot;
    // Expected:
    std::string userFile;
    // In order of precedence: the first file that has a key gives its value, so the one beside the
    // program comes before the one in /etc.
    std::vector<std::string> defaultFiles;
    std::string logFolder;
    bool perUser;
};

// Names the case in test output.
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rule : public testing::TestWithParam<RuleCase> {};

TEST_P(Rule, PlacesTheFiles)
{
    const RuleCase& c = GetParam();
    std::vector<std::string> asked;
    SettingsEnvironment env;
    env.home = c.home;
    env.xdgConfigHome = c.xdgConfigHome;
    env.xdgStateHome = c.xdgStateHome;
    env.systemRoot = c.systemRoot;
    // Records the question and gives the fixed answer. Both asked and c are held by reference, so
    // env must not be used after this test body.
    env.trust = [&](const std::string& folder) {
        asked.push_back(folder);
        return c.trust;
    };
    const SettingsLocation location = LocateSettings(c.programFolder, env);
    EXPECT_EQ(location.userFile, c.userFile);
    EXPECT_EQ(location.defaultFiles, c.defaultFiles);
    EXPECT_EQ(location.logFolder, c.logFolder);
    EXPECT_EQ(location.perUser, c.perUser);
    // An empty program folder means the root folder, and the trust check must be asked about "/".
    // The comparison with a list of one also shows that it is asked exactly once.
    const std::string programFolder = c.programFolder.empty() ? "/" : c.programFolder;
    EXPECT_EQ(asked, std::vector<std::string>{programFolder}) << "asked about the wrong folder";
}

// Must stand above kRuleCases: both are set up at run time in the order they are written, and the
// table copies this string.
const std::string kEtc = "/etc/parcelock/Parcelock.INI";

// The fields after the system root are the expected results. XDG folders count only when absolute:
// "config" and "./state" fall back to /home/u/.config and /home/u/.local/state. With no absolute
// home either, a trusted folder still gets the user's file beside the program, which is then left
// out of the defaults, while an untrusted one gets empty paths. In both, /etc still gives
// defaults.
const RuleCase kRuleCases[] = {
    {"WritableProgramFolder",
     "/opt/pl",
     kOwn,
     "/home/u",
     "",
     "",
     "/",
     "/opt/pl/Parcelock.INI",
     {kEtc},
     "/opt/pl",
     false},
    {"WritableIgnoresXdg",
     "/opt/pl",
     kOwn,
     "/home/u",
     "/x/config",
     "/x/state",
     "/",
     "/opt/pl/Parcelock.INI",
     {kEtc},
     "/opt/pl",
     false},
    {"ReadOnlyFolderUsesHome",
     "/usr/bin",
     kTrusted,
     "/home/u",
     "",
     "",
     "/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/home/u/.local/state/parcelock",
     true},
    {"HomeWithTrailingSlash",
     "/usr/bin",
     kTrusted,
     "/home/u/",
     "",
     "",
     "/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/home/u/.local/state/parcelock",
     true},
    {"XdgSet",
     "/usr/bin",
     kTrusted,
     "/home/u",
     "/x/config",
     "/x/state",
     "/",
     "/x/config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/x/state/parcelock",
     true},
    {"XdgSetWithoutHome",
     "/usr/bin",
     kTrusted,
     "",
     "/x/config",
     "/x/state",
     "/",
     "/x/config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/x/state/parcelock",
     true},
    {"OnlyConfigSet",
     "/usr/bin",
     kTrusted,
     "/home/u",
     "/x/config",
     "",
     "/",
     "/x/config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/home/u/.local/state/parcelock",
     true},
    {"RelativeXdgIgnored",
     "/usr/bin",
     kTrusted,
     "/home/u",
     "config",
     "./state",
     "/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", kEtc},
     "/home/u/.local/state/parcelock",
     true},
    {"NoUsableHomeStaysBeside",
     "/usr/bin",
     kTrusted,
     "relative/home",
     "config",
     "",
     "/",
     "/usr/bin/Parcelock.INI",
     {kEtc},
     "/usr/bin",
     false},
    {"NothingSetStaysBeside",
     "/usr/bin",
     kTrusted,
     "",
     "",
     "",
     "/",
     "/usr/bin/Parcelock.INI",
     {kEtc},
     "/usr/bin",
     false},
    {"SystemRootElsewhere",
     "/usr/bin",
     kTrusted,
     "/home/u",
     "",
     "",
     "/tmp/root/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", "/tmp/root/etc/parcelock/Parcelock.INI"},
     "/home/u/.local/state/parcelock",
     true},
    {"ProgramInRoot", "", kOwn, "/home/u", "", "", "/", "/Parcelock.INI", {kEtc}, "/", false},
    // A folder another user may change: nothing beside the program is used,
    // not even as defaults.
    {"UntrustedUsesHomeWithoutBeside",
     "/srv/shared/pl",
     kUntrusted,
     "/home/u",
     "",
     "",
     "/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {kEtc},
     "/home/u/.local/state/parcelock",
     true},
    {"UntrustedWithXdg",
     "/srv/shared/pl",
     kUntrusted,
     "",
     "/x/config",
     "/x/state",
     "/",
     "/x/config/parcelock/Parcelock.INI",
     {kEtc},
     "/x/state/parcelock",
     true},
    {"UntrustedWithoutHomeKeepsNothing",
     "/srv/shared/pl",
     kUntrusted,
     "",
     "",
     "",
     "/",
     "",
     {kEtc},
     "",
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Rule, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The rule with real files: a program folder, a home and a system root in a
// temporary folder.
struct FilesCase {
    const char* name;
    FolderTrust trust;
    std::optional<std::string> besideProgram; // Parcelock.INI beside the program
    std::optional<std::string> etc;           // etc/parcelock/Parcelock.INI
    // Left out in the OwnWritable rows, where the user's file is the one beside the program and a
    // text here would overwrite it.
    std::optional<std::string> user;          // the user's file, where the rule puts it
    std::string certificate;                  // what CertificateFile reads as
};

// Names the case in test output.
void PrintTo(const FilesCase& c, std::ostream* os)
{
    *os << c.name;
}

class Files : public testing::TestWithParam<FilesCase> {};

mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

TEST_P(Files, ReadsDefaultsAndWritesTheUsersFile)
{
    const FilesCase& c = GetParam();
    TempDir dir;
    const std::string program = (dir / "bin");
    const std::string root = (dir / "root");
    ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
    ASSERT_TRUE(MakePrivateFolders(root + "/etc/parcelock"));
    SettingsEnvironment env;
    env.home = (dir / "home");
    env.systemRoot = root;
    env.trust = [&](const std::string&) { return c.trust; };
    const SettingsLocation location = LocateSettings(program, env);
    ASSERT_EQ(location.perUser, c.trust != kOwn);

    const std::string beside = program + "/Parcelock.INI";
    const std::string etc = root + "/etc/parcelock/Parcelock.INI";
    if (c.besideProgram) {
        WriteFile(beside, *c.besideProgram);
    }
    if (c.etc) {
        WriteFile(etc, *c.etc);
    }
    if (c.user) {
        // Cuts the file name off, leaving home/.config/parcelock. Made this way the folder is
        // 0700, as the check below wants; in rows without a user's file the write has to make it.
        ASSERT_TRUE(MakePrivateFolders(location.userFile.substr(0, location.userFile.rfind('/'))));
        WriteFile(location.userFile, *c.user);
    }

    const Profile profile = ProfileAt(location);
    EXPECT_EQ(profile.GetProfileString("System", "CertificateFile"), c.certificate);

    ASSERT_TRUE(profile.WriteProfileString("System", "SaveLogAs", "/logs/run.txt"));
    // Reads the user's file alone, without defaults, to prove where the value went.
    EXPECT_EQ(GetProfileString(location.userFile, "System", "SaveLogAs"), "/logs/run.txt");
    // Where the row has no file in etc, this also checks that none was created.
    EXPECT_EQ(ReadIfPresent(etc), c.etc) << "a default file was written";
    if (c.trust != kOwn) {
        EXPECT_EQ(ReadIfPresent(beside), c.besideProgram) << "a default file was written";
        EXPECT_EQ(location.userFile, env.home + "/.config/parcelock/Parcelock.INI");
        EXPECT_EQ(ModeOf(env.home + "/.config/parcelock"), 0700u);
    } else {
        EXPECT_EQ(location.userFile, beside);
    }
}

// The lookup falls through key by key, not file by file: in UserFileWithoutKey the user's file has
// only InFile1, so CertificateFile comes from etc. In the OwnWritable rows the file beside the
// program is the user's file and in the Trusted rows a default; both are read, but only the first
// may be written.
const FilesCase kFilesCases[] = {
    {"WritableFolderNoFiles", kOwn, std::nullopt, std::nullopt, std::nullopt, ""},
    {"WritableFolderOwnFile", kOwn, "[System]\nCertificateFile=/own.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/own.cer"},
    {"WritableFolderEtcDefault", kOwn, "[System]\nInFile1=/a\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/etc.cer"},
    {"ReadOnlyFolderNoDefaults", kTrusted, std::nullopt, std::nullopt, std::nullopt, ""},
    {"ReadOnlyFolderDefaultBeside", kTrusted, "[System]\nCertificateFile=\"/beside.cer\"\n",
     std::nullopt, std::nullopt, "/beside.cer"},
    {"ReadOnlyFolderEtcDefault", kTrusted, std::nullopt, "[System]\nCertificateFile=/etc.cer\n",
     std::nullopt, "/etc.cer"},
    {"BesideBeforeEtc", kTrusted, "[System]\nCertificateFile=/beside.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/beside.cer"},
    {"UserBeforeDefaults", kTrusted, "[System]\nCertificateFile=/beside.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", "[System]\nCertificateFile=/mine.cer\n", "/mine.cer"},
    {"UserFileWithoutKey", kTrusted, std::nullopt, "[System]\nCertificateFile=/etc.cer\n",
     "[System]\nInFile1=/a\n", "/etc.cer"},
    // A file planted beside a program in a folder others may change.
    {"UntrustedPlantedFileIgnored", kUntrusted, "[System]\nCertificateFile=/planted.cer\n",
     std::nullopt, std::nullopt, ""},
    {"UntrustedEtcStillDefault", kUntrusted, "[System]\nCertificateFile=/planted.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/etc.cer"},
    {"UntrustedUsersOwnFile", kUntrusted, "[System]\nCertificateFile=/planted.cer\n", std::nullopt,
     "[System]\nCertificateFile=/mine.cer\n", "/mine.cer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Files, testing::ValuesIn(kFilesCases),
                         [](const testing::TestParamInfo<FilesCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The function works on values alone, so any owner can be tested by any user. An owner other than
// the user or root, or a write bit for group or others, gives Untrusted, whatever the user may do.
// Otherwise the right to write decides between OwnWritable and Trusted. Example: 0775 & 022 is
// 020, so even the user's own folder is refused; 0755 & 022 is 0, so root's folder is OwnWritable
// for one who may write there.
TEST(FolderTrustOf, OnlyTheUsersOrRootsFolderThatNoOneElseMayWrite)
{
    constexpr uid_t kUser = 1000;
    constexpr uid_t kOther = 1001;
    const struct {
        uid_t owner;
        mode_t mode;
        bool userMayWrite;
        FolderTrust trust;
    } cases[] = {
        {kUser, 0755, true, kOwn},
        {kUser, 0700, true, kOwn},
        {0, 0755, true, kOwn},
        {0, 0755, false, kTrusted},
        {kUser, 0555, false, kTrusted},
        {kUser, 0775, true, kUntrusted},
        {kUser, 0757, true, kUntrusted},
        {0, 0777, true, kUntrusted},
        {0, 01777, true, kUntrusted},
        {0, 0770, false, kUntrusted},
        {kOther, 0755, false, kUntrusted},
        {kOther, 0700, true, kUntrusted},
    };
    for (const auto& c : cases) {
        // The mode shows in decimal: 0755 appears as 493.
        SCOPED_TRACE("owner " + std::to_string(c.owner) + " mode " + std::to_string(c.mode));
        EXPECT_EQ(FolderTrustOf(c.owner, c.mode, kUser, c.userMayWrite), c.trust);
    }
}

// The real check on real folders, as root and as a user the permissions bind
// (nobody): a settings file there is read only from a folder of the user's
// own, as the user's file when it is the user's (or root's), or from an
// installed one, as defaults when folder and file are root's alone.
struct RealFolder {
    const char* name;
    mode_t mode;
    bool ownedByNobody;
    bool fileByNobody; // else the file belongs to the folder's owner
    FolderTrust forRoot;
    FolderTrust forNobody;
    // The file is read only if both the folder's verdict and the file's own owner allow it, hence
    // a column apart from the verdict.
    bool readByRoot;
    bool readByNobody;
};

// Root0755FileOfNobody shows the two checks at odds: root owns the folder, yet root does not read
// the file as the user's because it is nobody's, and nobody does not read it as defaults because
// it is not root's. The order of the rows is the i in the fault bits.
const RealFolder kRealFolders[] = {
    {"Root0755", 0755, false, false, kOwn, kTrusted, true, true},
    {"Root0755FileOfNobody", 0755, false, true, kOwn, kTrusted, false, false},
    {"Root0777", 0777, false, false, kUntrusted, kUntrusted, false, false},
    {"RootSticky1777", 01777, false, false, kUntrusted, kUntrusted, false, false},
    {"Root0775", 0775, false, false, kUntrusted, kUntrusted, false, false},
    {"Nobody0755", 0755, true, true, kUntrusted, kOwn, false, true},
    {"Nobody0777", 0777, true, true, kUntrusted, kUntrusted, false, false},
    // Installed for nobody, but no administrator's: its defaults are not read.
    {"Nobody0555", 0555, true, true, kUntrusted, kTrusted, false, false},
};

// Copies the two ids out of the record getpwnam returns, which a later call may overwrite. The
// other fields stay zero, so the name pointers in the result must not be used. Without an account
// called nobody, 65534 is used.
passwd NobodyIds()
{
    const passwd* nobody = ::getpwnam("nobody");
    passwd ids{};
    ids.pw_uid = nobody ? nobody->pw_uid : 65534;
    ids.pw_gid = nobody ? nobody->pw_gid : 65534;
    return ids;
}

// Makes each folder under root with its owner and mode, a settings file
// planted in it naming /planted.cer.
void MakeRealFolders(const std::string& root)
{
    const passwd nobody = NobodyIds();
    for (const RealFolder& folder : kRealFolders) {
        const std::string path = root + "/" + folder.name;
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        const std::string planted = path + "/Parcelock.INI";
        WriteFile(planted, "[System]\nCertificateFile=/planted.cer\n");
        if (folder.fileByNobody) {
            ASSERT_EQ(::chown(planted.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
        }
        if (folder.ownedByNobody) {
            ASSERT_EQ(::chown(path.c_str(), nobody.pw_uid, nobody.pw_gid), 0);
        }
        // The mode comes last and by chmod, because the umask would cut write bits such as those
        // of 0777 from what mkdir sets.
        ASSERT_EQ(::chmod(path.c_str(), folder.mode), 0);
    }
}

// Faults for one user: bit 2i when folder i is judged wrongly, bit 2i+1 when
// the planted file is read where it must not be, or not read where it must.
int CheckRealFolders(const std::string& root, bool asNobody)
{
    // Keeps the real trust check; only the places are replaced below. In the child this runs after
    // root was given up, so the check answers for nobody.
    SettingsEnvironment env = CurrentSettingsEnvironment();
    // None of these folders is made, neither the homes nor the system root, so a value can come
    // only from the planted file; the machine's own /etc and home have no say.
    env.home = root + "/home-" + (asNobody ? "nobody" : "root");
    env.xdgConfigHome.clear();
    env.xdgStateHome.clear();
    env.systemRoot = root + "/system";
    int faults = 0;
    int bit = 0;
    for (const RealFolder& folder : kRealFolders) {
        const std::string path = root + "/" + folder.name;
        const FolderTrust expected = asNobody ? folder.forNobody : folder.forRoot;
        if (env.trust(path) != expected) {
            // For folder 1, a wrong verdict sets bit 2 (value 4) and a wrongly read file bit 3
            // (value 8).
            faults |= 1 << bit;
        }
        // Goes the whole way from program folder to value, so it also shows that the verdict is
        // acted on and not only given.
        const bool plantedRead =
            ProfileAt(LocateSettings(path, env)).GetProfileString("System", "CertificateFile") ==
            "/planted.cer";
        if (plantedRead != (asNobody ? folder.readByNobody : folder.readByRoot)) {
            faults |= 1 << (bit + 1);
        }
        bit += 2;
    }
    return faults;
}

TEST(RealAccess, PlantedFileReadOnlyFromTrustedFolders)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give folders to nobody";
    }
    TempDir dir;
    // Lets nobody pass through to the folders below; without it they could not even be examined.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(MakeRealFolders(dir.path().string()));
    EXPECT_EQ(CheckRealFolders(dir.path().string(), false), 0)
        << "as root; bit 2i: folder i judged wrongly, bit 2i+1: its planted file";
    // Root's turn comes first and in this process; nobody's runs in a child, because root once
    // given up cannot be taken back.
    const int status = RunInChild([&] {
        return test::BecomeUnprivileged() ? CheckRealFolders(dir.path().string(), true) : 255;
    });
    EXPECT_EQ(status, 0) << "as nobody; bit 2i: folder i judged wrongly, bit 2i+1: its planted "
                            "file, 255: could not drop root";
}

TEST(RealAccess, MissingFolderIsUntrusted)
{
    TempDir dir;
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    EXPECT_EQ(env.trust(dir / "missing"), kUntrusted);
    WriteFile(dir / "file", "");
    EXPECT_EQ(env.trust(dir / "file"), kUntrusted);
}

// Sets an environment variable for one scope, or unsets it (nullptr).
class ScopedVariable {
public:
    // Keeps only the pointer to the name, so the name must outlive the object; string literals do.
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // Copied before the change below, since setenv may invalidate what getenv returned. m_old
        // stays nullopt when the variable was unset, which the destructor tells apart from a
        // variable set to empty text.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Runs also when a failed ASSERT leaves the test, so no variable stays changed for later
    // tests.
    ~ScopedVariable()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(CurrentEnvironment, TakesTheVariables)
{
    const ScopedVariable home("HOME", "/home/tester");
    const ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
    const ScopedVariable state("XDG_STATE_HOME", nullptr);
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    EXPECT_EQ(env.home, "/home/tester");
    EXPECT_EQ(env.xdgConfigHome, "/cfg");
    EXPECT_EQ(env.xdgStateHome, "");
    EXPECT_EQ(env.systemRoot, "/");
    ASSERT_TRUE(env.trust);
    TempDir dir;
    // 0700 leaves group and others no write bit, and the test's user owns the folder, which is
    // what OwnWritable asks.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(env.trust(dir.path().string()), kOwn);
}

// Root may write /usr/bin, yet an installed program must not keep settings there.
TEST(CurrentEnvironment, SystemProgramFoldersAreNeverBesideTheProgram)
{
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    // By owner and mode alone a root-owned /usr/bin with 0755 would be OwnWritable for root, as
    // the FolderTrustOf table shows, so these folders need a rule of their own.
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr", "/bin", "/sbin"})
        EXPECT_NE(env.trust(folder), kOwn) << folder;
    // /usrlocal only begins with the same letters as /usr; a prefix has to end at a slash to
    // count.
    for (const char* folder : {"/usrlocal", "/opt/bin"})
        EXPECT_FALSE(IsSystemProgramFolder(folder)) << folder;
}

TEST(CurrentEnvironment, WithoutHomeTakesThePasswordDatabase)
{
    const ScopedVariable home("HOME", nullptr);
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    // The home differs between machines, so only an absolute path is checked. The account that
    // runs the test needs an entry in the password database.
    EXPECT_FALSE(env.home.empty());
    EXPECT_EQ(env.home.front(), '/');
}

} // namespace
} // namespace parcelock
