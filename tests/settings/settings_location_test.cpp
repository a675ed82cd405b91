// Where the settings, their defaults and the log mirror live: beside a program
// whose folder its user may write, else in the user's XDG folders with the
// files beside the program and in /etc as defaults.

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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

struct RuleCase {
    const char* name;
    std::string programFolder;
    bool programFolderWritable;
    std::string home;
    std::string xdgConfigHome;
    std::string xdgStateHome;
    std::string systemRoot;
    // Expected:
    std::string userFile;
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
    env.isWritable = [&](const std::string& folder) {
        asked.push_back(folder);
        return c.programFolderWritable;
    };
    const SettingsLocation location = LocateSettings(c.programFolder, env);
    EXPECT_EQ(location.userFile, c.userFile);
    EXPECT_EQ(location.defaultFiles, c.defaultFiles);
    EXPECT_EQ(location.logFolder, c.logFolder);
    EXPECT_EQ(location.perUser, c.perUser);
    const std::string programFolder = c.programFolder.empty() ? "/" : c.programFolder;
    EXPECT_EQ(asked, std::vector<std::string>{programFolder}) << "asked about the wrong folder";
}

const std::string kEtc = "/etc/parcelock/Parcelock.INI";

const RuleCase kRuleCases[] = {
    {"WritableProgramFolder",
     "/opt/pl",
     true,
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
     true,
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
     false,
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
     false,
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
     false,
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
     false,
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
     false,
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
     false,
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
     false,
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
     false,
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
     false,
     "/home/u",
     "",
     "",
     "/tmp/root/",
     "/home/u/.config/parcelock/Parcelock.INI",
     {"/usr/bin/Parcelock.INI", "/tmp/root/etc/parcelock/Parcelock.INI"},
     "/home/u/.local/state/parcelock",
     true},
    {"ProgramInRoot", "", true, "/home/u", "", "", "/", "/Parcelock.INI", {kEtc}, "", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Rule, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The rule with real files: a program folder, a home and a system root in a
// temporary folder.
struct FilesCase {
    const char* name;
    bool programFolderWritable;
    std::optional<std::string> besideProgram; // Parcelock.INI beside the program
    std::optional<std::string> etc;           // etc/parcelock/Parcelock.INI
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
    env.isWritable = [&](const std::string&) { return c.programFolderWritable; };
    const SettingsLocation location = LocateSettings(program, env);
    ASSERT_EQ(location.perUser, !c.programFolderWritable);

    const std::string beside = program + "/Parcelock.INI";
    const std::string etc = root + "/etc/parcelock/Parcelock.INI";
    if (c.besideProgram) {
        WriteFile(beside, *c.besideProgram);
    }
    if (c.etc) {
        WriteFile(etc, *c.etc);
    }
    if (c.user) {
        ASSERT_TRUE(MakePrivateFolders(location.userFile.substr(0, location.userFile.rfind('/'))));
        WriteFile(location.userFile, *c.user);
    }

    const Profile profile = ProfileAt(location);
    EXPECT_EQ(profile.GetProfileString("System", "CertificateFile"), c.certificate);

    ASSERT_TRUE(profile.WriteProfileString("System", "SaveLogAs", "/logs/run.txt"));
    EXPECT_EQ(GetProfileString(location.userFile, "System", "SaveLogAs"), "/logs/run.txt");
    EXPECT_EQ(ReadIfPresent(etc), c.etc) << "a default file was written";
    if (!c.programFolderWritable) {
        EXPECT_EQ(ReadIfPresent(beside), c.besideProgram) << "a default file was written";
        EXPECT_EQ(location.userFile, env.home + "/.config/parcelock/Parcelock.INI");
        EXPECT_EQ(ModeOf(env.home + "/.config/parcelock"), 0700u);
    } else {
        EXPECT_EQ(location.userFile, beside);
    }
}

const FilesCase kFilesCases[] = {
    {"WritableFolderNoFiles", true, std::nullopt, std::nullopt, std::nullopt, ""},
    {"WritableFolderOwnFile", true, "[System]\nCertificateFile=/own.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/own.cer"},
    {"WritableFolderEtcDefault", true, "[System]\nInFile1=/a\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/etc.cer"},
    {"ReadOnlyFolderNoDefaults", false, std::nullopt, std::nullopt, std::nullopt, ""},
    {"ReadOnlyFolderDefaultBeside", false, "[System]\nCertificateFile=\"/beside.cer\"\n",
     std::nullopt, std::nullopt, "/beside.cer"},
    {"ReadOnlyFolderEtcDefault", false, std::nullopt, "[System]\nCertificateFile=/etc.cer\n",
     std::nullopt, "/etc.cer"},
    {"BesideBeforeEtc", false, "[System]\nCertificateFile=/beside.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", std::nullopt, "/beside.cer"},
    {"UserBeforeDefaults", false, "[System]\nCertificateFile=/beside.cer\n",
     "[System]\nCertificateFile=/etc.cer\n", "[System]\nCertificateFile=/mine.cer\n", "/mine.cer"},
    {"UserFileWithoutKey", false, std::nullopt, "[System]\nCertificateFile=/etc.cer\n",
     "[System]\nInFile1=/a\n", "/etc.cer"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Files, testing::ValuesIn(kFilesCases),
                         [](const testing::TestParamInfo<FilesCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// The real access check, for a user the permissions bind (nobody when the
// tests run as root).
TEST(RealAccess, ReadOnlyProgramFolderMovesTheFilesToTheUser)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string writable = (dir / "writable");
    const std::string readOnly = (dir / "readonly");
    ASSERT_EQ(::mkdir(writable.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(writable.c_str(), 0777), 0);

    const int status = RunInChild([&] {
        if (!test::BecomeUnprivileged()) {
            return 8;
        }
        SettingsEnvironment env = CurrentSettingsEnvironment();
        env.home = "/home/someone";
        env.xdgConfigHome.clear();
        env.xdgStateHome.clear();
        int faults = 0;
        if (LocateSettings(writable, env).userFile != writable + "/Parcelock.INI") {
            faults |= 1;
        }
        if (LocateSettings(readOnly, env).userFile !=
            "/home/someone/.config/parcelock/Parcelock.INI") {
            faults |= 2;
        }
        return faults;
    });
    EXPECT_EQ(status, 0) << "1: writable folder, 2: read-only folder, 8: could not drop root";
}

// Sets an environment variable for one scope, or unsets it (nullptr).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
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
    ASSERT_TRUE(env.isWritable);
    TempDir dir;
    EXPECT_TRUE(env.isWritable(dir.path().string()));
    EXPECT_FALSE(env.isWritable((dir / "missing")));
}

// Root may write /usr/bin, yet an installed program must not keep settings there.
TEST(CurrentEnvironment, SystemProgramFoldersAreNeverBesideTheProgram)
{
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/usr", "/bin", "/sbin"})
        EXPECT_FALSE(env.isWritable(folder)) << folder;
    for (const char* folder : {"/usrlocal", "/opt/bin"})
        EXPECT_FALSE(IsSystemProgramFolder(folder)) << folder;
}

TEST(CurrentEnvironment, WithoutHomeTakesThePasswordDatabase)
{
    const ScopedVariable home("HOME", nullptr);
    const SettingsEnvironment env = CurrentSettingsEnvironment();
    EXPECT_FALSE(env.home.empty());
    EXPECT_EQ(env.home.front(), '/');
}

} // namespace
} // namespace parcelock
