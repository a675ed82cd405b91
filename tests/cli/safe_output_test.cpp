// What parcelock-encrypt prints and which settings it trusts: names with
// control characters are printed escaped, a settings file that is there but
// cannot be used is named with the reason, and a settings file planted beside
// a program in a folder that others may write is not read at all.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/cli_process.h"
#include "tests/cli/encrypt_program.h"
#include "tests/support/test_support.h"

namespace parcelock {
namespace {

using namespace test;

uid_t NobodyId()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody ? nobody->pw_uid : 65534;
}

// Sets HOME and the XDG variables to a folder of the test's for one scope,
// so that no per-user settings of the machine's user are read or written.
class ScopedHome {
public:
    explicit ScopedHome(const std::string& home)
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
        }
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_STATE_HOME");
    }
    ~ScopedHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(EncryptProgram, NamesWithControlCharactersArePrintedEscaped)
{
    const std::string folder = Folder("run");
    WriteFile(folder + "/taken\x1b[2J.encrypt", "older");
    WriteFile(folder + "/plain.dat", "plain");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } cases[] = {
        {"MissingSource",
         {"--cert", s_recipient.der, "gone\x1b]0;title\x07\n.dat", "out.encrypt"},
         1,
         "parcelock-encrypt: Error opening source file gone\\x1b]0;title\\x07\\x0a.dat. " +
             SystemText(ENOENT) + "\n"},
        {"TargetTaken",
         {"--cert", s_recipient.der, "plain.dat", "taken\x1b[2J.encrypt"},
         1,
         "parcelock-encrypt: taken\\x1b[2J.encrypt already exists; use --force to replace it\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult run = RunProgram(s_program, c.arguments, folder);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

// A settings file that is there but cannot be used is named on stderr; the
// certificate of the working folder is then still used, and the run succeeds.
TEST_F(EncryptProgram, SkippedSettingsFileIsNamedAndTheRunGoesOn)
{
    const struct {
        const char* name;
        std::function<void(const std::string& settings)> make;
        const char* reason;
        bool needsRoot;
    } cases[] = {
        {"TooLarge",
         [](const std::string& settings) {
             WriteFile(settings, "[System]\nCertificateFile=/planted.cer\n;" +
                                     std::string(std::size_t{1} << 20, 'x'));
         },
         "larger than 1 MiB", false},
        {"Folder", [](const std::string& settings) { fs::create_directory(settings); },
         "not a regular file", false},
        {"ForeignLink",
         [](const std::string& settings) {
             WriteFile(settings + ".real", "[System]\nCertificateFile=/planted.cer\n");
             fs::create_symlink(settings + ".real", settings);
             ASSERT_EQ(::lchown(settings.c_str(), NobodyId(), static_cast<gid_t>(-1)), 0);
         },
         "a symbolic link that belongs to another user", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) {
            continue;
        }
        const fs::path programFolder = m_work.path() / c.name;
        const std::string program = InstallProgram(programFolder);
        const std::string settings = (programFolder / "Parcelock.INI").string();
        ASSERT_NO_FATAL_FAILURE(c.make(settings));
        const std::string folder = Folder(std::string("run-") + c.name);
        // The only .cer of the working folder (the PEM and the key beside it are no .cer).
        const TestCertificate local = test::MakeCertificate(folder, "local");
        WriteFile(folder + "/plain.dat", "plain data");

        const ProcessResult run = RunProgram(program, {"plain.dat", "out.encrypt"}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err,
                  "parcelock-encrypt: settings file " + settings + " skipped: " + c.reason + "\n");
        ExpectDecryptsTo(folder + "/out.encrypt", "plain data", local);
        // --quiet keeps it to itself, as every warning.
        const ProcessResult quiet =
            RunProgram(program, {"--quiet", "plain.dat", "quiet.encrypt"}, folder);
        EXPECT_EQ(quiet.status, 0) << quiet.err;
        EXPECT_EQ(quiet.err, "");
        ExpectDecryptsTo(folder + "/quiet.encrypt", "plain data", local);
    }
}

// A program folder that others may write: a Parcelock.INI planted there picks
// nothing; the user's own settings (in HOME) do. In a folder of the user's
// own, the same file is the settings file when it is the user's, and is named
// and passed over when another user's.
TEST_F(EncryptProgram, PlantedSettingsInASharedProgramFolderAreNotRead)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a file as another user";
    }
    const std::string keys = Folder("keys");
    const TestCertificate attacker = test::MakeCertificate(keys, "attacker");
    const std::string home = Folder("home");
    const ScopedHome scopedHome(home);
    const std::string folder = Folder("run");
    WriteFile(folder + "/plain.dat", "plain data");

    enum class Used { Planted, Home, Neither };
    const struct {
        const char* name;
        mode_t mode;
        bool plantedByNobody;
        Used used;
    } cases[] = {{"Shared0777", 0777, true, Used::Home},
                 {"Sticky1777", 01777, true, Used::Home},
                 {"GroupWritable0775", 0775, true, Used::Home},
                 {"Own0755", 0755, false, Used::Planted},
                 {"Own0755FileOfAnother", 0755, true, Used::Neither}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path programFolder = m_work.path() / c.name;
        const std::string program = InstallProgram(programFolder);
        ASSERT_EQ(::chmod(programFolder.c_str(), c.mode), 0);
        const std::string planted = (programFolder / "Parcelock.INI").string();
        WriteFile(planted, "[System]\nCertificateFile=" + attacker.der + "\n");
        if (c.plantedByNobody) {
            ASSERT_EQ(::chown(planted.c_str(), NobodyId(), static_cast<gid_t>(-1)), 0);
        }
        // The user's own choice, where a program not in a folder of its own keeps it.
        fs::create_directories(home + "/.config/parcelock");
        WriteFile(home + "/.config/parcelock/Parcelock.INI",
                  "[System]\nCertificateFile=" + s_recipient.der + "\n");

        const std::string target = std::string(c.name) + ".encrypt";
        const ProcessResult run = RunProgram(program, {"plain.dat", target}, folder);
        if (c.used == Used::Neither) {
            // Without a settings file the start folder is searched, and holds none.
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "parcelock-encrypt: settings file " + planted +
                                   " skipped: another user could change it: it is owned by "
                                   "another user (uid " +
                                   std::to_string(NobodyId()) +
                                   ")\nparcelock-encrypt: Error opening certificate file. No "
                                   "certificate found in working directory.\n");
            EXPECT_FALSE(fs::exists(folder + "/" + target));
            continue;
        }
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        ExpectDecryptsTo(folder + "/" + target, "plain data",
                         c.used == Used::Planted ? attacker : s_recipient);
    }
}

} // namespace
} // namespace parcelock
