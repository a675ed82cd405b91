// What another user could change never steers parcelock-encrypt: an
// administrator's folder or file in /etc/parcelock that is not root's alone,
// and a certificate found in a start folder that others may write, stop the
// run with the reason, --quiet or not. The tests that need /etc/parcelock
// make it in a private mount namespace over a copy-on-write /etc, so the
// machine's own is never touched.

#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using test::ProcessResult;
using test::RunProgram;
using test::ShellQuote;
using test::WriteFile;

constexpr int kNoPrivateEtc = 77;

// Runs command with /etc/parcelock made by setup (shell commands, as root),
// in a mount namespace of its own where /etc is an overlay on a tmpfs.
test::CommandResult WithPrivateEtc(const std::string& layer, const std::string& setup,
                                   const std::string& command)
{
    const std::string q = ShellQuote(layer);
    const std::string script =
        "mount -t tmpfs tmpfs " + q + " && mkdir " + q + "/upper " + q + "/work && " +
        "mount -t overlay overlay -o lowerdir=/etc,upperdir=" + q + "/upper,workdir=" + q +
        "/work /etc || exit " + std::to_string(kNoPrivateEtc) + "\n" +
        "rm -rf /etc/parcelock && mkdir -m 0755 /etc/parcelock && " + setup + "\n" + command;
    return test::RunShell("unshare --mount --propagation private sh -c " + ShellQuote(script));
}

struct EtcCase {
    const char* name;
    std::string setup; // shell commands; "$PIN" names the recipient, "$OTHER" another certificate
    int status;
    std::string said;      // on stderr, quiet or not
    std::string warnQuiet; // exactly what --quiet prints (for status 0)
};

void PrintTo(const EtcCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdministratorsFolder : public EncryptProgram, public testing::WithParamInterface<EtcCase> {};

const std::string kEtcFile = "/etc/parcelock/Parcelock.INI";
const std::string kCannotBeUsed =
    "parcelock-encrypt: the administrator's settings file " + kEtcFile + " cannot be used: ";

TEST_P(AdministratorsFolder, NotRootsAloneStopsTheRun)
{
    if (::geteuid() != 0 || test::RunShell("unshare --mount true").status != 0) {
        GTEST_SKIP() << "needs root for a mount namespace with its own /etc/parcelock";
    }
    const EtcCase& c = GetParam();
    const std::string program = InstallProgram(m_work.path() / "bin");
    const std::string keys = Folder("keys");
    const test::TestCertificate other = test::MakeCertificate(keys, "other");
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    const std::string layer = Folder("layer");
    std::string setup = c.setup;
    for (const auto& [name, value] :
         {std::pair{"$PIN", s_recipient.der}, std::pair{"$OTHER", other.der}}) {
        for (std::size_t at = setup.find(name); at != std::string::npos; at = setup.find(name)) {
            setup.replace(at, std::string(name).size(), value);
        }
    }

    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        fs::remove(folder + "/out");
        const test::CommandResult run =
            WithPrivateEtc(layer, setup,
                           "cd " + ShellQuote(folder) + " && exec " + ShellQuote(program) +
                               (quiet ? " --quiet" : "") + " source.bin out 2>&1");
        if (run.status == kNoPrivateEtc) {
            GTEST_SKIP() << "no overlay file system for a private /etc: " << run.output;
        }
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        if (quiet && c.status == 0) {
            EXPECT_EQ(run.output, c.warnQuiet);
        }
        EXPECT_EQ(fs::exists(folder + "/out"), c.status == 0);
        if (c.status == 0) {
            ExpectDecryptsTo(folder + "/out", "plain", s_recipient);
        }
    }
}

const EtcCase kEtcCases[] = {
    // Another user could have put the file there, naming any recipient.
    {"FolderForAll",
     "chmod 0777 /etc/parcelock && printf '[System]\\nCertificateFile=%s\\n' $OTHER > " + kEtcFile,
     1,
     kCannotBeUsed + "not the administrator's: the folder /etc/parcelock is writable by others "
                     "(mode 0777)\n",
     ""},
    {"FileOfAnOrdinaryUser",
     "printf '[System]\\nCertificateFile=%s\\n' $OTHER > " + kEtcFile + " && chown nobody " +
         kEtcFile,
     1, kCannotBeUsed + "not the administrator's: it is owned by uid 65534, not by root\n", ""},
    {"FileTooLarge",
     "printf '[System]\\nCertificateFile=%s\\n' $PIN > " + kEtcFile + " && head -c 1048577 " +
         "/dev/zero | tr '\\0' ';' >> " + kEtcFile,
     1, kCannotBeUsed + "larger than 1 MiB\n", ""},
    {"FileIsAFolder", "mkdir " + kEtcFile, 1, kCannotBeUsed + "not a regular file\n", ""},
    {"RootsAlone", "printf '[System]\\nCertificateFile=%s\\n' $PIN > " + kEtcFile, 0, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Etc, AdministratorsFolder, testing::ValuesIn(kEtcCases),
                         [](const testing::TestParamInfo<EtcCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(EncryptProgram, MisspeltKeyOfTheAdministratorIsSaidOnce)
{
    if (::geteuid() != 0 || test::RunShell("unshare --mount true").status != 0) {
        GTEST_SKIP() << "needs root for a mount namespace with its own /etc/parcelock";
    }
    const std::string program = InstallProgram(m_work.path() / "bin");
    const std::string folder = Folder("run");
    for (const char* name : {"a.bin", "b.bin"}) {
        WriteFile(folder + "/" + name, "plain");
    }
    const std::string setup = "printf '[Sytem]\\nRecipientFingerprint=00\\n[System]\\n"
                              "RecipientFingerprnt=00\\nCertificateFile=" +
                              s_recipient.der + "\\n' > " + kEtcFile;
    const std::string warnings = "parcelock-encrypt: warning: " + kEtcFile +
                                 " line 1: unknown section [Sytem]\n" +
                                 "parcelock-encrypt: warning: " + kEtcFile +
                                 " line 4: unknown key RecipientFingerprnt in section [System]\n";
    // Once a run, for one file or a batch of several.
    const struct {
        const char* options;
        std::string err;
    } runs[] = {{"a.bin one.encrypt", warnings},
                {"--output-dir out a.bin b.bin", warnings},
                {"--quiet a.bin quiet.encrypt", ""}};
    fs::create_directory(folder + "/out");
    for (const auto& run : runs) {
        SCOPED_TRACE(run.options);
        const test::CommandResult result =
            WithPrivateEtc(Folder("layer"), setup,
                           "cd " + ShellQuote(folder) + " && exec " + ShellQuote(program) + " " +
                               run.options + " 2>&1");
        if (result.status == kNoPrivateEtc) {
            GTEST_SKIP() << "no overlay file system for a private /etc: " << result.output;
        }
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output, run.err);
    }
}

// The start folder's one *.cer is used only when no other user could have
// put it there, and only when it is a regular file: a named pipe held open by
// its writer is refused at once instead of hanging the run.
TEST_F(EncryptProgram, StartFolderThatOthersMayChangeIsNotSearched)
{
    const std::string shared = Folder("shared");
    WriteFile(shared + "/source.bin", "plain");
    fs::copy_file(s_recipient.der, shared + "/planted.cer");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ProcessResult run = RunProgram(s_program, {"--quiet", "source.bin", "out"}, shared);
    EXPECT_EQ(run.status, 1);
    const std::string real = fs::canonical(shared).string();
    EXPECT_EQ(run.err, "parcelock-encrypt: Error opening certificate file " + real +
                           "/planted.cer. Another user could change the folder " + real +
                           ": writable by others (mode 1777)\n");
    EXPECT_FALSE(fs::exists(shared + "/out"));

    const std::string own = Folder("own");
    WriteFile(own + "/source.bin", "plain");
    ASSERT_EQ(::mkfifo((own + "/planted.cer").c_str(), 0600), 0);
    const UniqueFd writer(::open((own + "/planted.cer").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(writer);
    run = RunProgram(s_program, {"--quiet", "source.bin", "out"}, own);
    EXPECT_FALSE(run.hung) << "the run waited on the pipe";
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "parcelock-encrypt: Error opening certificate file " +
                           fs::canonical(own).string() + "/planted.cer. Not a regular file\n");
}

} // namespace
} // namespace parcelock
