// parcelock-encrypt against hostile input: named pipes and devices where files
// belong, odd targets, large and piped certificates, signals while blocked, a
// kill at any moment and a file that appears under the target's name mid-run.

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

// The same text is expected with and without --force, and for a link as well as for what it leads
// to. It names target.encrypt, so a row that uses it must give its target that name.
constexpr const char* kNotRegularTarget =
    "parcelock-encrypt: target.encrypt is not a regular file; --force replaces only regular "
    "files\n";

// What a folder holds: each name with its kind, and a regular file's bytes
// (a large one's size and time of change).
std::map<std::string, std::string> Snapshot(const std::string& folder)
{
    // Keyed by name, so two snapshots compare with == whatever order the folder was listed in, and
    // an extra or missing file shows as a difference.
    std::map<std::string, std::string> entries;
    for (const std::string& name : ListFolder(folder)) {
        const fs::path path = fs::path(folder) / name;
        // symlink_status does not follow a link. A link replaced by a regular file therefore shows
        // as a change of kind, which ForceOntoLinkToDevice needs, and a dangling link can be
        // recorded too.
        const fs::file_status status = fs::symlink_status(path);
        std::string& entry = entries[name];
        // A pipe, device or folder is recorded by its kind alone and is not opened, since opening
        // a pipe here could block the test. What a subfolder holds is not recorded, so tests that
        // write into one list it separately.
        entry = std::to_string(static_cast<int>(status.type()));
        // TargetInMissingFolder makes an 8 GiB sparse source, far too large to read into a string.
        // Above one mebibyte, size and time of change stand in for the bytes; a file of exactly
        // one mebibyte is still compared by content.
        if (status.type() == fs::file_type::regular && fs::file_size(path) > kMebibyte) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            entry += ":" + std::to_string(info.st_size) + ":" +
                     std::to_string(info.st_mtim.tv_sec) + "." +
                     std::to_string(info.st_mtim.tv_nsec);
        } else if (status.type() == fs::file_type::regular) {
            entry += ":" + ReadFile(path.string());
        } else if (status.type() == fs::file_type::symlink) {
            // The link's own text, so a link pointed somewhere else counts as a change even though
            // its kind is the same.
            entry += ":" + fs::read_symlink(path).string();
        }
    }
    return entries;
}

void MakeFifo(const std::string& path)
{
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// prepare runs after source.bin has been written and before the first snapshot, so what it makes
// belongs to the state the run must leave alone. It is a plain function pointer, so the lambdas in
// the table cannot capture anything.
struct HostileCase {
    const char* name;
    void (*prepare)(const std::string& folder);
    std::vector<std::string> arguments; // "CERT" stands for the recipient's certificate
    int status;
    const char* message;
    bool needsRoot = false;
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// failures instead of a dump of the object's bytes.
void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostileInput : public EncryptProgram, public testing::WithParamInterface<HostileCase> {};

// Each row must end by itself (no signal is sent), with its status and
// message, and leave the folder exactly as it was.
TEST_P(HostileInput, EndsAtOnceWithItsMessageAndLeavesTheFolderAsItWas)
{
    const HostileCase& c = GetParam();
    // Checked before anything is made, because mknod() of a character device fails for an ordinary
    // user and the row could then not be set up.
    if (c.needsRoot && ::geteuid() != 0) {
        GTEST_SKIP() << "making a device needs root";
    }
    const std::string folder = Folder("work");
    // Written before prepare, because TargetInMissingFolder resizes this very file.
    WriteFile(folder + "/source.bin", "plain bytes");
    c.prepare(folder);
    const auto before = Snapshot(folder);

    // The row is const and belongs to the test's parameters, so the placeholder is replaced in a
    // copy. Only an argument that is exactly CERT is replaced.
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
        if (argument == "CERT") {
            argument = s_recipient.der;
        }
    }
    ChildProcess child(s_program, arguments, folder);
    const ProcessResult run = child.Wait();
    // Checked first and fatally: if the run had to be given up as hung, its status and messages
    // would say nothing about how it ends by itself.
    ASSERT_FALSE(run.hung) << "the run hung";
    EXPECT_EQ(run.status, c.status) << run.err;
    // The whole error text is compared, so an additional warning fails the row just as a wrong
    // message does.
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
    // Also catches a temporary file left behind, since its name would be a new entry in the map.
    EXPECT_EQ(Snapshot(folder), before) << "the folder changed";
}

// Status 2 belongs to the two rows whose --output-dir cannot be used at all; the others end with
// 1. In a batch, a message about one file starts with that file's name, and the target is the
// output folder plus the source's name and .encrypt: source.bin with folder . gives
// ./source.bin.encrypt.
const HostileCase kHostileCases[] = {
    {"FifoSource",
     [](const std::string& f) { MakeFifo(f + "/pipe"); },
     {"--cert", "CERT", "pipe", "target.encrypt"},
     1,
     "parcelock-encrypt: Error reading source file. Not a regular file. Could not get size of "
     "source data.\n"},
    {"FifoSourceInBatch",
     [](const std::string& f) { MakeFifo(f + "/pipe"); },
     {"--cert", "CERT", "--output-dir", ".", "pipe"},
     1,
     "parcelock-encrypt: pipe: Error reading source file. Not a regular file. Could not get size "
     "of source data.\n"},
    {"ForceOntoFifo",
     [](const std::string& f) { MakeFifo(f + "/target.encrypt"); },
     {"--force", "--cert", "CERT", "source.bin", "target.encrypt"},
     1,
     kNotRegularTarget},
    {"FifoWithoutForce",
     [](const std::string& f) { MakeFifo(f + "/target.encrypt"); },
     {"--cert", "CERT", "source.bin", "target.encrypt"},
     1,
     kNotRegularTarget},
    {"ForceOntoDevice",
     [](const std::string& f) {
         // The null device's numbers: what --force must never replace.
         ASSERT_EQ(::mknod((f + "/target.encrypt").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
     },
     {"--force", "--cert", "CERT", "source.bin", "target.encrypt"},
     1,
     kNotRegularTarget,
     true},
    {"ForceOntoLinkToDevice",
     [](const std::string& f) { fs::create_symlink("/dev/null", f + "/target.encrypt"); },
     {"--force", "--cert", "CERT", "source.bin", "target.encrypt"},
     1,
     kNotRegularTarget},
    {"ForceOntoFolder",
     [](const std::string& f) { fs::create_directory(f + "/target.encrypt"); },
     {"--force", "--cert", "CERT", "source.bin", "target.encrypt"},
     1,
     "parcelock-encrypt: target.encrypt is a folder, not a file\n"},
    {"ForceOntoFolderInBatch",
     [](const std::string& f) { fs::create_directory(f + "/source.bin.encrypt"); },
     {"--force", "--cert", "CERT", "--output-dir", ".", "source.bin"},
     1,
     "parcelock-encrypt: source.bin: ./source.bin.encrypt is a folder, not a file\n"},
    {"TargetInMissingFolder",
     [](const std::string& f) {
         // Large and sparse: a run that read it before failing would show.
         fs::resize_file(f + "/source.bin", std::uintmax_t{8} << 30);
     },
     {"--cert", "CERT", "source.bin", "missing/target.encrypt"},
     1,
     "parcelock-encrypt: Error opening ciphertext file (destination file) "
     "missing/target.encrypt. No such file or directory\n"},
    {"TargetUnderAFile",
     [](const std::string&) {},
     {"--cert", "CERT", "source.bin", "source.bin/target.encrypt"},
     1,
     "parcelock-encrypt: Error opening ciphertext file (destination file) "
     "source.bin/target.encrypt. Not a directory\n"},
    {"BatchIntoMissingFolder",
     [](const std::string&) {},
     {"--cert", "CERT", "--output-dir", "missing", "source.bin"},
     2,
     "parcelock-encrypt: output folder missing: No such file or directory\n"},
    {"BatchIntoAFile",
     [](const std::string&) {},
     {"--cert", "CERT", "--output-dir", "source.bin", "source.bin"},
     2,
     "parcelock-encrypt: output folder source.bin: Not a directory\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, testing::ValuesIn(kHostileCases),
                         [](const testing::TestParamInfo<HostileCase>& caseInfo) {
                             // The row's name replaces the index in the test's name, so it must be
                             // unique within the table and hold no blanks or punctuation, which
                             // GoogleTest rejects.
                             return std::string(caseInfo.param.name);
                         });

// A named pipe where the certificate is looked for, with no writer: the run
// must not wait for one, and it fails on the certificate.
TEST_F(EncryptProgram, FifoCertificateEndsAtOnce)
{
    // The name serves twice, as the trace in a failure and as the name of the case's own folder,
    // so the cases do not see each other's files.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
    };
    for (const Case& c :
         {Case{"named", {"--cert", "r.cer", "source.bin", "target.encrypt"}},
          Case{"discovered", {"source.bin", "target.encrypt"}},
          Case{"batch", {"--cert", "r.cer", "--output-dir", "out", "source.bin"}}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name);
        WriteFile(folder + "/source.bin", "plain bytes");
        // Made for each case, though only the batch is told to write there, so that the check at
        // the end of the loop holds for all of them.
        fs::create_directory(folder + "/out");
        // The name ends in .cer so that the discovered case, which passes no --cert, comes upon
        // the pipe by itself.
        MakeFifo(folder + "/r.cer");
        const auto before = Snapshot(folder);

        ChildProcess child(s_program, c.arguments, folder);
        const ProcessResult run = child.Wait();
        ASSERT_FALSE(run.hung) << "the run waited for a writer";
        EXPECT_EQ(run.status, 1) << run.err;
        // rfind with position 0 tests only the start of the text, so this means "begins with". The
        // rest of the wording is left open except for the word certificate.
        EXPECT_EQ(run.err.rfind("parcelock-encrypt: Error ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("certificate"), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(folder), before);
        // The snapshot records out merely as a folder, so a file left inside it would not show
        // there.
        EXPECT_EQ(ListFolder(folder + "/out"), Names{});
    }
}

struct BlockedCase {
    const char* name;
    int signalNumber;
    bool batch;
};

void PrintTo(const BlockedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignalWhileBlocked : public EncryptProgram,
                           public testing::WithParamInterface<BlockedCase> {};

// The certificate is a named pipe whose writer (this test) never writes, so
// the run blocks in read(). One signal must end it with 128 + N and no litter.
TEST_P(SignalWhileBlocked, OneSignalEndsTheRun)
{
    const BlockedCase& c = GetParam();
    const std::string folder = Folder("work");
    WriteFile(folder + "/source.bin", test::PatternBytes(1 << 16));
    fs::create_directory(folder + "/out");
    const std::string fifo = folder + "/r.cer";
    MakeFifo(fifo);
    // On Linux, opening a pipe with O_RDWR succeeds without waiting for a partner and counts as a
    // writer. The program's own open then returns at once and its read() blocks instead of seeing
    // end of file. The descriptor must stay open until the run has ended; closing it earlier would
    // wake the read.
    const UniqueFd writer(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(writer);
    const auto before = Snapshot(folder);

    // The single-file form also writes into out, so one check of that folder covers both forms.
    const std::vector<std::string> arguments =
        c.batch ? std::vector<std::string>{"--cert", "r.cer", "--output-dir", "out", "source.bin"}
                : std::vector<std::string>{"--cert", "r.cer", "source.bin", "out/target.encrypt"};
    ChildProcess child(s_program, arguments, folder);
    // Both conditions are needed. A read() alone could be some other file during start-up, and the
    // open pipe alone does not show that the run is blocked. A signal sent before that would not
    // test an interrupted read.
    ASSERT_TRUE(WaitUntil([&] {
        return HasOpen(child.pid(), fifo) && InSystemCall(child.pid(), SYS_read);
    })) << "the run never blocked on the certificate";
    // Sent once and not repeated: a run that merely restarts its read() after the handler would
    // stay blocked and be reported as hung.
    child.Signal(c.signalNumber);
    const ProcessResult run = child.Wait();

    ASSERT_FALSE(run.hung) << "one signal did not end the run";
    // The shell's convention for a death by signal: 143 for SIGTERM (15), 130 for SIGINT (2), 129
    // for SIGHUP (1).
    EXPECT_EQ(run.status, 128 + c.signalNumber) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Snapshot(folder), before);
    // Listed apart, because the snapshot above does not look inside out.
    EXPECT_EQ(ListFolder(folder + "/out"), Names{});
}

const BlockedCase kBlockedCases[] = {
    {"Terminate", SIGTERM, false},     {"Interrupt", SIGINT, false},     {"HangUp", SIGHUP, false},
    {"TerminateBatch", SIGTERM, true}, {"InterruptBatch", SIGINT, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SignalWhileBlocked, testing::ValuesIn(kBlockedCases),
                         [](const testing::TestParamInfo<BlockedCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// subjectAltName entries enough to make the certificate about 22 KB.
std::string ManyAltNames()
{
    // The single quotes are part of the text, so a shell that reads it keeps the long list as one
    // argument.
    std::string names = "-addext 'subjectAltName=";
    for (int i = 0; i < 900; ++i) {
        // Starting at 10000 keeps the names equally long, from host10000 to host10899. Each is 21
        // characters, 23 bytes in the certificate with its tag and length, so 900 of them take
        // 20700 bytes.
        names += (i == 0 ? "" : ",") + std::string("DNS:host") + std::to_string(10000 + i) +
                 ".example.org";
    }
    return names + "'";
}

TEST_F(EncryptProgram, ReadsALargeCertificateWhole)
{
    const TestCertificate large =
        MakeCertificate(m_work.path(), "large", KeyKind::Rsa, "/CN=Parcelock Test", ManyAltNames());
    // Guards the test's own premise: with a small certificate the run would pass without showing
    // anything about reading a large one. The names alone exceed this limit.
    ASSERT_GT(fs::file_size(large.der), 20000u);
    const std::string folder = Folder("run");
    const std::string plain = test::PatternBytes(100000, 4);
    WriteFile(folder + "/source.bin", plain);

    const ProcessResult run =
        RunProgram(s_program, {"--cert", large.der, "source.bin", "target.encrypt"}, folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Decrypting with the matching key shows that the certificate was taken in with its right
    // public key, which the exit status alone would not.
    ExpectDecryptsTo(folder + "/target.encrypt", plain, large);
}

// The certificate through a pipe (as a shell's <(...) gives it), delivered in
// two pieces: the second only once the run waits for it. A batch reads the
// pipe once and uses it for every file.
TEST_F(EncryptProgram, ReadsACertificateFromAPipeInPieces)
{
    const std::string certificate = ReadFile(s_recipient.der);
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after --cert PIPE
        Names outputs;
    };
    for (const Case& c : {Case{"one file", {"a.bin", "a.encrypt"}, {"a.encrypt"}},
                          Case{"batch",
                               {"--jobs", "2", "--output-dir", "out", "a.bin", "b.bin"},
                               {"a.bin.encrypt", "b.bin.encrypt"}}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name);
        fs::create_directory(folder + "/out");
        // Both sources get the same bytes, so one expected text serves for each output of the
        // batch.
        const std::string plain = test::PatternBytes(5000, 8);
        WriteFile(folder + "/a.bin", plain);
        WriteFile(folder + "/b.bin", plain);

        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        UniqueFd readEnd(ends[0]); // inherited by the child under the same number
        UniqueFd writeEnd(ends[1]);
        // The child must not inherit the write end. If it did, it would hold the pipe open itself
        // and would not see end of file when the test closes its copy.
        ASSERT_EQ(::fcntl(writeEnd.get(), F_SETFD, FD_CLOEXEC), 0);
        std::vector<std::string> arguments{"--cert", "/dev/fd/" + std::to_string(readEnd.get())};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

        ChildProcess child(s_program, arguments, folder);
        // Closed only after the child has been started with its copy. From here on the child is
        // the sole reader, so a write after it has gone fails instead of quietly filling the pipe.
        readEnd.reset();
        const std::size_t half = certificate.size() / 2;
        ASSERT_EQ(::write(writeEnd.get(), certificate.data(), half), static_cast<ssize_t>(half));
        // Waiting until the run is in read() makes sure that the two halves arrive separately. The
        // test for a run that has already ended keeps this from waiting in vain; the status check
        // below then reports it.
        ASSERT_TRUE(
            WaitUntil([&] { return !child.Running() || InSystemCall(child.pid(), SYS_read); }));
        // A run that stopped reading must fail the test, not end it by SIGPIPE.
        struct sigaction ignore {};
        // Keeps the earlier handling of SIGPIPE, which is put back right after the write so that
        // the rest of the test process is not affected.
        struct sigaction former {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &former);
        // half is rounded down, so the odd byte goes here: 801 bytes would be sent as 400 and 401.
        const std::size_t rest = certificate.size() - half;
        (void)!::write(writeEnd.get(), certificate.data() + half, rest);
        ::sigaction(SIGPIPE, &former, nullptr);
        // Closing the last write end is what gives the run its end of file. It has to come before
        // Wait(), or the run could go on waiting for more bytes.
        writeEnd.reset();
        const ProcessResult run = child.Wait();

        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // The single-file case writes beside its source, the batch into out; the number of
        // expected outputs tells the two apart.
        const std::string outputs = c.outputs.size() == 1 ? folder : folder + "/out";
        for (const std::string& output : c.outputs) {
            ExpectDecryptsTo(outputs + "/" + output, plain, s_recipient);
        }
    }
}

// SIGKILL at several moments of a run: afterwards the target's folder is as it
// was, or holds the complete target, and never a temporary.
TEST_F(EncryptProgram, KillAtAnyMomentLeavesTheFolderAsItWasOrComplete)
{
    // 24 MiB, so that a run takes long enough to be caught at the later moments, which are
    // fractions of this size.
    constexpr std::uint64_t kSize = std::uint64_t{24} << 20;
    const std::string in = Folder("in");
    const std::string plain = test::PatternBytes(kSize, 21);
    WriteFile(in + "/source.bin", plain);

    struct Moment {
        const char* name;
        std::uint64_t writtenBeforeKill; // 0: as soon as it runs
    };
    // The waiting marks are 1 MiB, 12 MiB and, near the end, 24 - 1.5 = 22.5 MiB written.
    for (const Moment& moment :
         {Moment{"at the start", 0}, Moment{"early", kMebibyte}, Moment{"mid-write", kSize / 2},
          Moment{"near the end", kSize - kSize / 16}}) {
        SCOPED_TRACE(moment.name);
        const std::string out = Folder(std::string("out-") + moment.name);
        // An unrelated file in the target's folder, to show that a killed run leaves its
        // neighbours alone.
        WriteFile(out + "/other.txt", "neighbour");
        const auto before = Snapshot(out);

        ChildProcess child(s_program,
                           {"--cert", s_recipient.der, in + "/source.bin", out + "/target.encrypt"},
                           in);
        if (moment.writtenBeforeKill != 0) {
            WaitUntilWritten(child, moment.writtenBeforeKill);
        }
        // SIGKILL cannot be caught, so no clean-up code runs. What the folder holds at this
        // instant is what stays.
        child.Signal(SIGKILL);
        const ProcessResult run = child.Wait();
        ASSERT_FALSE(run.hung);

        const auto after = Snapshot(out);
        // The first of the two allowed outcomes: the run had not yet put anything under a name in
        // this folder.
        if (after == before) {
            continue;
        }
        // Any change at all must be the finished target and nothing else. A target that is there
        // but cut short passes this check and fails at the decryption below.
        ASSERT_EQ(ListFolder(out), (Names{"other.txt", "target.encrypt"}))
            << "a temporary was left";
        EXPECT_EQ(ReadFile(out + "/other.txt"), "neighbour");
        ExpectDecryptsTo(out + "/target.encrypt", plain, s_recipient);
    }
}

// A file that appears under the target's name while the run encrypts is never
// replaced without --force: the run ends as if it had been there at the start.
TEST_F(EncryptProgram, FileCreatedUnderTheTargetNameMidRunIsKept)
{
    const std::string in = Folder("in");
    const std::string out = Folder("out");
    WriteFile(in + "/source.bin", test::PatternBytes(std::size_t{3} << 20, 13));

    const std::string target = out + "/target.encrypt";
    // s_probe takes two arguments ahead of the usual ones, the moment and the signal to stop with.
    // Stopping the run there fixes the order of events without relying on timing.
    ChildProcess child(
        s_probe,
        {"mid-run", std::to_string(SIGSTOP), "--cert", s_recipient.der, in + "/source.bin", target},
        in);
    ASSERT_TRUE(child.WaitUntilStopped()) << "the run did not stop mid-way";
    // Written only while the run is known to stand still, so it was not there when the run began
    // and does not race with its last steps.
    WriteFile(target, "arrived meanwhile");
    child.Signal(SIGCONT);
    const ProcessResult run = child.Wait();

    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err,
              "parcelock-encrypt: " + target + " already exists; use --force to replace it\n");
    // The target's name alone: the run must also have removed whatever it had written for itself.
    EXPECT_EQ(ListFolder(out), Names{"target.encrypt"});
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of ciphertext.
    EXPECT_TRUE(ReadFile(target) == "arrived meanwhile") << "the file that arrived was replaced";
}

} // namespace
} // namespace parcelock
