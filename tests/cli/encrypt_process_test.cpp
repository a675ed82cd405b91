// parcelock-encrypt as its users meet it: exit statuses, messages, what is
// left on disk, where the certificate comes from, and stopping by signal.

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "tests/cli/cli_process.h"
#include "tests/cli/encrypt_program.h"
#include "tests/support/test_support.h"

namespace parcelock {
namespace {

using namespace test;

// Standard error is a capture file here, not a terminal, so even the progress line must be absent.
// The terminal tests further down cover the other case.
TEST_F(EncryptProgram, EncryptsQuietlyForTheGivenCertificate)
{
    // Covers an empty source, a single byte and 3 MiB (3 << 20 is 3145728 bytes). The casts give
    // the braced list one element type.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
        // A folder for each size lets the listing below show exactly what this one run left
        // behind.
        const std::string folder = Folder("size" + std::to_string(size));
        const std::string plain = test::PatternBytes(size, static_cast<unsigned>(size) + 1);
        WriteFile(folder + "/source.bin", plain);

        // The target's name is used as given: target.p7m does not get .encrypt added, unlike the
        // output names in batch mode.
        const ProcessResult run =
            RunProgram(s_program, {"--cert", s_recipient.der, "source.bin", "target.p7m"}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ListFolder(folder), (Names{"source.bin", "target.p7m"}));
        ExpectDecryptsTo(folder + "/target.p7m", plain, s_recipient);
    }
}

TEST_F(EncryptProgram, RefusesAnExistingTargetUnlessForced)
{
    const std::string folder = Folder("run");
    const std::string plain = test::PatternBytes(5000);
    WriteFile(folder + "/source.bin", plain);
    WriteFile(folder + "/target.encrypt", "keep me");
    fs::create_directory(folder + "/directory");
    // The link points to nothing, so a check that follows links would report the target as absent.
    // The name is taken all the same, and the run must refuse it.
    fs::create_symlink("nowhere", folder + "/dangling");
    fs::create_symlink("directory", folder + "/link-to-directory");
    // Taken once after the setup and compared twice: after the six refusals, which may change
    // nothing, and after the forced run, which may replace the target but add no name.
    const Names before = ListFolder(folder);

    struct Case {
        const char* target;
        bool force;
        const char* message; // after the target's name
    };
    // A folder is named as such, with or without --force, which would not help.
    for (const Case& c :
         {Case{"target.encrypt", false, " already exists; use --force to replace it"},
          Case{"dangling", false, " already exists; use --force to replace it"},
          Case{"directory", false, " is a folder, not a file"},
          Case{"directory", true, " is a folder, not a file"},
          Case{"link-to-directory", false, " is a folder, not a file"},
          Case{"link-to-directory", true, " is a folder, not a file"}}) {
        SCOPED_TRACE(std::string(c.target) + (c.force ? " forced" : ""));
        std::vector<std::string> arguments{"--cert", s_recipient.der, "source.bin", c.target};
        if (c.force) {
            arguments.insert(arguments.begin(), "--force");
        }
        const ProcessResult run = RunProgram(s_program, arguments, folder);
        EXPECT_EQ(run.status, 1);
        // The message uses the target as typed. For link-to-directory it names the link, not the
        // folder the link leads to.
        EXPECT_EQ(run.err, std::string("parcelock-encrypt: ") + c.target + c.message + "\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(ListFolder(folder), before);
    EXPECT_EQ(ReadFile(folder + "/target.encrypt"), "keep me");
    // A folder given as target must not be taken as a place to put the file in.
    EXPECT_TRUE(ListFolder(folder + "/directory").empty());

    // The same command that was refused in the first case, now with --force. An unchanged listing
    // also shows that no temporary file stayed beside the new target.
    const ProcessResult forced = RunProgram(
        s_program, {"--force", "--cert", s_recipient.der, "source.bin", "target.encrypt"}, folder);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_EQ(ListFolder(folder), before);
    ExpectDecryptsTo(folder + "/target.encrypt", plain, s_recipient);
}

// A usage error is two lines: what is wrong, and where to read more.
TEST_F(EncryptProgram, UsageErrorsAreTwoLinesAndHelpGoesToStdout)
{
    const std::string folder = Folder("run");
    struct Case {
        std::vector<std::string> arguments;
        const char* error;
    };
    // None of the named sources exists in the folder, yet the status is 2 and not the 1 of a
    // failed run: the command line is judged before files are opened.
    const Case cases[] = {
        {{"only-one"}, "SOURCE and TARGET are needed"},
        {{"--bogus", "a", "b"}, "unknown option --bogus"},
        {{"--jobs", "0", "--output-dir", ".", "a"}, "--jobs needs a number from 1 to 1024"},
        {{"--output-dir", ".", "x/a", "y/a"}, "SOURCE x/a and y/a would both write a.encrypt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProcessResult bad = RunProgram(s_program, c.arguments, folder);
        EXPECT_EQ(bad.status, 2);
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, std::string("parcelock-encrypt: ") + c.error +
                               "\nTry 'parcelock-encrypt --help' for more information.\n");
    }

    const ProcessResult help = RunProgram(s_program, {"--help"}, folder);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // A result of 0 means that the text starts with the usage line. The check for "Exit status:"
    // then guards against a shortened help text.
    EXPECT_EQ(help.out.rfind("Usage: parcelock-encrypt", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("Exit status:"), std::string::npos) << "help lost its full text";
    EXPECT_TRUE(ListFolder(folder).empty());
}

TEST_F(EncryptProgram, PrintsTheProjectsVersion)
{
    const std::string folder = Folder("run");
    for (const char* option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        // The two extra words would be a missing source and a target in a normal run. The version
        // option ends the reading before they matter.
        const ProcessResult run = RunProgram(s_program, {option, "ignored", "paths"}, folder);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, std::string("parcelock-encrypt ") + PARCELOCK_PROJECT_VERSION + "\n");
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(ListFolder(folder).empty());
}

// The fields combine by precedence: giveCertificate comes before certificateOption, and with
// neither one the program has to search its working folder, where certificates says what it will
// find.
struct FailureCase {
    const char* name;
    std::vector<std::string> certificates; // made in the working folder
    bool giveCertificate;                  // --cert with the shared certificate
    const char* certificateOption;         // --cert with this path instead, when set
    bool sourceExists;
    bool targetExists; // then --force, and the target must keep its bytes
};

// Names the case in test output.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter is added as an interface because EncryptProgram already brings the testing::Test
// base.
class EncryptProgramFailure : public EncryptProgram,
                              public testing::WithParamInterface<FailureCase> {};

TEST_P(EncryptProgramFailure, PrintsTheEnginesMessageAndLeavesNothing)
{
    const FailureCase& c = GetParam();
    const std::string folder = Folder("work");
    for (const std::string& stem : c.certificates) {
        test::MakeCertificate(folder, stem);
        // The PEM copy and the key are removed so that the search of the working folder meets just
        // the certificate made for each stem.
        fs::remove(folder + "/" + stem + ".pem");
        fs::remove(folder + "/" + stem + ".key");
    }
    if (c.sourceExists) {
        WriteFile(folder + "/source.bin", "plain");
    }
    if (c.targetExists) {
        WriteFile(folder + "/target.encrypt", "old target");
    }
    // Taken after the certificates, source and target are in place, so a later difference can only
    // come from the run.
    const Names before = ListFolder(folder);

    std::vector<std::string> arguments;
    // Without --force the run could end with the refusal of an existing target, and the failure
    // under test would not be reached.
    if (c.targetExists) {
        arguments.push_back("--force");
    }
    if (c.giveCertificate) {
        arguments.insert(arguments.end(), {"--cert", s_recipient.der});
    } else if (c.certificateOption != nullptr) {
        arguments.insert(arguments.end(), {"--cert", c.certificateOption});
    }
    arguments.insert(arguments.end(), {"source.bin", "target.encrypt"});

    // The order of these branches mirrors the order in which the program finds fault. The source
    // comes first: MissingSourceAndCertificate lacks both and must report only the source. Then
    // comes a named certificate that cannot be opened, and last the count of certificates found in
    // the working folder, none or several.
    std::string expected = "parcelock-encrypt: ";
    if (!c.sourceExists) {
        expected += "Error opening source file source.bin. " + SystemText(ENOENT) + "\n";
    } else if (c.certificateOption != nullptr) {
        expected += std::string("Error opening certificate file ") + c.certificateOption + ". " +
                    SystemText(ENOENT) + "\n";
    } else if (c.certificates.empty()) {
        expected += "Error opening certificate file. No certificate found in working directory.\n";
    } else {
        expected +=
            "Error opening certificate file. Multiple certificates found in working directory.\n";
    }

    const ProcessResult run = RunProgram(s_program, arguments, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(folder), before) << "target or temporary file left behind";
    if (c.targetExists) {
        // The listing compares names only, so the bytes are checked as well: a forced run that
        // fails must leave the old target whole.
        EXPECT_EQ(ReadFile(folder + "/target.encrypt"), "old target");
    }
}

// The two rows with an existing target fail at different points, one on a named certificate and
// one on the search, and both must keep the old bytes. The row with two certificates makes them as
// "one" and "TWO", which also mixes letter case in the names.
const FailureCase kFailureCases[] = {
    {"MissingSource", {}, true, nullptr, false, false},
    {"MissingSourceAndCertificate", {}, false, "/no/such/recipient.cer", false, false},
    {"MissingCertificate", {}, false, "/no/such/recipient.cer", true, false},
    {"MissingCertificateKeepsForcedTarget", {}, false, "missing.cer", true, true},
    {"NoCertificateInWorkingDirectory", {}, false, nullptr, true, false},
    {"TwoCertificatesInWorkingDirectory", {"one", "TWO"}, false, nullptr, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncryptProgramFailure, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(EncryptProgram, TakesTheCertificateFromTheSettingsBesideTheProgram)
{
    const fs::path programFolder = m_work.path() / "installed";
    // The test writes settings beside the program, so it uses an installed program in its own
    // folder rather than the shared one.
    const std::string program = InstallProgram(programFolder);
    const std::string settings = (programFolder / "Parcelock.INI").string();
    const std::string folder = Folder("run");
    const std::string plain = test::PatternBytes(70000, 7);
    WriteFile(folder + "/source.bin", plain);

    // Only the [System] section counts, so /wrong.cer under [Other] must be passed over. Section
    // and key match in any letter case, spaces around the equals sign are dropped, and CR LF line
    // ends are accepted. If one of these failed, the run would not find the recipient's
    // certificate.
    WriteFile(settings, "[Other]\r\nCertificateFile=/wrong.cer\r\n[system]\r\ncertificatefile = " +
                            s_recipient.der + "\r\n");
    const ProcessResult run = RunProgram(program, {"source.bin", "target.encrypt"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectDecryptsTo(folder + "/target.encrypt", plain, s_recipient);

    // The settings are read at each run, and --cert comes before them.
    WriteFile(settings, "[System]\nCertificateFile=/no/such/settings.cer\n");
    // The target has a new name because target.encrypt now exists and --force is not given. This
    // run fails without creating second.encrypt, so the next one can use that name, again without
    // --force.
    const ProcessResult fromSettings =
        RunProgram(program, {"source.bin", "second.encrypt"}, folder);
    EXPECT_EQ(fromSettings.status, 1);
    EXPECT_EQ(fromSettings.err, "parcelock-encrypt: Error opening certificate file "
                                "/no/such/settings.cer. " +
                                    SystemText(ENOENT) + "\n");
    const ProcessResult overridden =
        RunProgram(program, {"--cert", s_recipient.der, "source.bin", "second.encrypt"}, folder);
    EXPECT_EQ(overridden.status, 0) << overridden.err;
    ExpectDecryptsTo(folder + "/second.encrypt", plain, s_recipient);
}

TEST_F(EncryptProgram, TakesTheSingleCertificateOfTheWorkingDirectory)
{
    const std::string folder = Folder("run");
    const TestCertificate local = test::MakeCertificate(folder, "Local");
    // From here on local.der no longer names a file.
    fs::rename(local.der, folder + "/Local.CER"); // the extension in any letter case
    // The target goes to a folder of its own, so its listing shows a stray temporary file without
    // the source and certificate in the way.
    fs::create_directory(folder + "/out");
    const std::string plain = test::PatternBytes(4096, 3);
    WriteFile(folder + "/source.bin", plain);

    // An empty CertificateFile in the settings means the same as none.
    const std::string program = InstallProgram(m_work.path() / "installed");
    // The key is present but has no value. Treating that as a path would end in an error about
    // opening a file with an empty name.
    WriteFile((m_work.path() / "installed" / "Parcelock.INI").string(),
              "[System]\nCertificateFile=\n");
    const ProcessResult run = RunProgram(program, {"source.bin", "out/target.encrypt"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ListFolder(folder + "/out"), Names{"target.encrypt"});
    // Decrypting as local, not as the shared recipient, proves which certificate was used.
    ExpectDecryptsTo(folder + "/out/target.encrypt", plain, local);
}

// One signal and whether an old target is in place when it arrives. With a target, the test also
// checks that its bytes survive.
struct SignalCase {
    const char* name;
    int signalNumber;
    bool targetExists;
};

// Names the case in test output.
void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class EncryptProgramSignal : public EncryptProgram,
                             public testing::WithParamInterface<SignalCase> {};

TEST_P(EncryptProgramSignal, StopsCleanlyMidRun)
{
    const SignalCase& c = GetParam();
    const std::string in = Folder("in");
    const std::string out = Folder("out");
    // The source is in another folder than the target, so the listing of the output folder holds
    // nothing but what the run puts there.
    WriteFile(in + "/source.bin", test::PatternBytes(std::size_t{3} << 20, 11));
    if (c.targetExists) {
        WriteFile(out + "/target.encrypt", "old target");
    }
    const Names before = ListFolder(out);

    // The signal comes once the first chunk is written, however fast the machine.
    const ProcessResult run =
        RunProgram(s_probe,
                   {"mid-run", std::to_string(c.signalNumber), "--force", "--cert", s_recipient.der,
                    in + "/source.bin", out + "/target.encrypt"},
                   in);

    // A child that ignored the signal would be killed at the hang bound and show status 137, that
    // is 128 + 9 for SIGKILL. This check tells the hang apart from a wrong exit status.
    EXPECT_FALSE(run.hung);
    // SIGTERM is 15 and gives 143; SIGINT is 2 and gives 130. StatusOf yields the same number
    // whether the program exits with it or is ended by the signal, so the message and the listing
    // below are what prove an orderly stop.
    EXPECT_EQ(run.status, 128 + c.signalNumber) << run.err;
    EXPECT_EQ(run.err, std::string("parcelock-encrypt: ") + kCancelledMessage);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ListFolder(out), before) << "temporary file or target left behind";
    if (c.targetExists) {
        EXPECT_EQ(ReadFile(out + "/target.encrypt"), "old target");
    }
}

// The old target is combined with SIGINT only; the SIGTERM case starts from an empty output folder
// and must leave it empty.
const SignalCase kSignalCases[] = {
    {"Terminate", SIGTERM, false},
    {"InterruptKeepsTarget", SIGINT, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EncryptProgramSignal, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A pseudo-terminal's master side, the slave kept open here as well so the
// master reads until the test stops.
class PseudoTerminal {
public:
    // A failed step does not throw. It leaves the slave descriptor at -1, which ok() reports, and
    // the destructor closes only what was opened.
    PseudoTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The slave can be opened only after access is granted and the lock released, so these
        // calls come in this order.
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0) {
            // ptsname returns a buffer that a later call may overwrite, so the path is copied into
            // a string at once.
            m_slavePath = ::ptsname(m_master);
            // On Linux a read from the master fails once the last slave descriptor is closed.
            // Holding one here keeps the child's last output readable after it has ended.
            m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
        }
    }
    ~PseudoTerminal()
    {
        if (m_slave >= 0) {
            ::close(m_slave);
        }
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    // A copy would close the same two descriptors a second time.
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_slave >= 0; }
    const std::string& slavePath() const { return m_slavePath; }

    // Reads what is there, waiting at most a moment for more.
    bool ReadSome(std::string& text) const
    {
        pollfd ready{m_master, POLLIN, 0};
        // Waits up to 50 milliseconds. A timeout and an error both give false, so callers can take
        // false only as "nothing arrived now", not as the end of the output.
        if (::poll(&ready, 1, 50) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        // A read may end in the middle of a progress line, so the pieces are joined and judged
        // only after the child has ended.
        text.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

// Runs the program on a terminal of its own until it ends; what it drew there.
struct TerminalRun {
    // Since standard error goes to the terminal, messages and progress are found in screen and not
    // in result.err.
    ProcessResult result;
    std::string screen;
};

// Starts the child with the terminal as its standard error, reads until it ends, then collects its
// status.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& folder)
{
    PseudoTerminal terminal;
    EXPECT_TRUE(terminal.ok());
    ChildProcess child(program, arguments, folder, terminal.slavePath());
    TerminalRun run;
    // The terminal has to be read while the child runs: its buffer is limited, and a child blocked
    // on a full one would never end. The outcome of the wait is ignored because Wait below deals
    // with a child that is still running.
    WaitUntil([&] {
        terminal.ReadSome(run.screen);
        return !child.Running();
    });
    // The child may have written between the last read and its end. What remains is fetched until
    // a read finds nothing for its full waiting time.
    while (terminal.ReadSome(run.screen)) {
    }
    // Running does not reap the child, so its exit status is still there to be collected.
    run.result = child.Wait();
    return run;
}

TEST_F(EncryptProgram, DrawsProgressOnATerminalAndWipesIt)
{
    const std::string folder = Folder("run");
    // 8 MiB of source is what makes the final line read 8.0/8.0 MiB.
    const std::string plain = test::PatternBytes(std::size_t{8} << 20, 5);
    WriteFile(folder + "/source.bin", plain);

    const TerminalRun run = RunOnTerminal(
        s_program, {"--cert", s_recipient.der, "source.bin", "target.encrypt"}, folder);
    const std::string& screen = run.screen;
    EXPECT_EQ(run.result.status, 0);
    ExpectDecryptsTo(folder + "/target.encrypt", plain, s_recipient);

    EXPECT_NE(screen.find("\r100% [########################]    8.0/8.0 MiB"), std::string::npos)
        << screen;
    // The line ends blanked out, the cursor back at its start, no line feed.
    ASSERT_GE(screen.size(), 2u);
    EXPECT_EQ(screen.back(), '\r');
    // The search starts one character before the final carriage return, so it finds the one before
    // that. For a screen ending in CR, spaces, CR this is the start of the blanked line.
    const std::size_t lastStart = screen.rfind('\r', screen.size() - 2);
    ASSERT_NE(lastStart, std::string::npos);
    // The first character after that point that is not a space must be the final carriage return,
    // which means that only spaces lie between the two.
    EXPECT_EQ(screen.find_first_not_of(' ', lastStart + 1), screen.size() - 1) << screen;
    EXPECT_EQ(screen.find('\n'), std::string::npos);
}

TEST_F(EncryptProgram, BatchDrawsFilesAndBytesOnATerminal)
{
    const std::string folder = Folder("run");
    fs::create_directory(folder + "/out");
    // The sizes add up to the 4.0 MiB in the expected lines: 3 + 1 + 0. missing.bin adds no bytes
    // but counts as one of the four files.
    WriteFile(folder + "/a.bin", test::PatternBytes(std::size_t{3} << 20, 1));
    WriteFile(folder + "/b.bin", test::PatternBytes(std::size_t{1} << 20, 2));
    WriteFile(folder + "/c.bin", "");

    const TerminalRun run = RunOnTerminal(s_program,
                                          {"--jobs", "2", "--cert", s_recipient.der, "--output-dir",
                                           "out", "a.bin", "missing.bin", "b.bin", "c.bin"},
                                          folder);
    const std::string& screen = run.screen;
    // One failed source makes the status of the whole batch 1, although the other three are still
    // encrypted.
    EXPECT_EQ(run.result.status, 1);

    EXPECT_NE(screen.find("\r  0% [........................]    0.0/4.0 MiB  0/4 files"),
              std::string::npos)
        << screen;
    // A failed file counts as done, so the line reaches 4/4 and 100% in spite of missing.bin.
    EXPECT_NE(screen.find("\r100% [########################]    4.0/4.0 MiB  4/4 files"),
              std::string::npos)
        << screen;
    // The failure is on a line of its own, the progress line wiped before it.
    const std::string failure =
        "\rparcelock-encrypt: missing.bin: Error opening source file missing.bin. ";
    // The carriage return in front shows that the message starts in the first column. The system's
    // reason follows the matched text and is left out of the comparison.
    EXPECT_NE(screen.find(failure), std::string::npos) << screen;
    EXPECT_EQ(screen.back(), '\r');
    const std::size_t lastStart = screen.rfind('\r', screen.size() - 2);
    ASSERT_NE(lastStart, std::string::npos);
    // The same check for a blanked last line as in the one-file test. Line feeds are not ruled out
    // here, because the failure message ends in one.
    EXPECT_EQ(screen.find_first_not_of(' ', lastStart + 1), screen.size() - 1) << screen;
}

// --quiet draws no progress line even on a terminal; an error still shows.
TEST_F(EncryptProgram, QuietShowsNothingButErrorsOnATerminal)
{
    const std::string folder = Folder("run");
    fs::create_directory(folder + "/out");
    const std::string plain = test::PatternBytes(std::size_t{4} << 20, 6);
    WriteFile(folder + "/a.bin", plain);
    const std::string missing = "parcelock-encrypt: missing.bin: Error opening source file "
                                "missing.bin. " +
                                SystemText(ENOENT) + "\r\n";

    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after --cert
        int status;
        std::string screen; // a terminal turns a line feed into CR LF
    };
    // The one-file run writes out/a.encrypt and the batch derives out/a.bin.encrypt from the
    // source, so the two results stay apart and can both be checked at the end.
    const Case cases[] = {
        {"one file", {"-q", "a.bin", "out/a.encrypt"}, 0, ""},
        {"batch", {"--quiet", "--output-dir", "out", "a.bin"}, 0, ""},
        {"batch with a failure", {"-q", "--output-dir", "out", "missing.bin"}, 1, missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--force", "--cert", s_recipient.der};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const TerminalRun run = RunOnTerminal(s_program, arguments, folder);
        EXPECT_EQ(run.result.status, c.status);
        // The whole screen is compared, so even a lone carriage return or a few blanks from wiping
        // a line would fail.
        EXPECT_EQ(run.screen, c.screen);
    }
    // An empty screen alone could also come from a program that did nothing; decrypting both
    // outputs shows that the quiet runs did their work.
    ExpectDecryptsTo(folder + "/out/a.encrypt", plain, s_recipient);
    ExpectDecryptsTo(folder + "/out/a.bin.encrypt", plain, s_recipient);
}

} // namespace
} // namespace parcelock
