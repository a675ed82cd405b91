// Inputs that are not plain files: FIFOs and devices never make a run wait
// for ever, and a signal can always end a read that waits on a pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <thread>

#include "base/unique_fd.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// Gives the engine FIFOs and device files as source or certificate and checks the status, the
// message and, for whole runs, the folder afterwards. One table drives EncryptWith, a second
// drives LoadRecipient with pipes accepted or refused, and the last test signals a thread that
// waits on a pipe. Where a FIFO has an idle writer, its descriptor must stay open until the call
// ends, because closing it would turn the wait into an end of file.
const std::string kImportPrefix = "Error in CertCreateCertificateContext. ";
const std::string kImportSuffix = ". Could not import certificate.\n";
const std::string kSourceNotRegular =
    "Error reading source file. Not a regular file. Could not get size of source data.\n";
const std::string kCertificateNotRegular = kImportPrefix + "Not a regular file" + kImportSuffix;

void MakeFifo(const std::string& path)
{
    // Fails too when the path already exists, so a row stops in its set-up instead of testing some
    // other file.
    if (mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
}

// A FIFO with a writer that never writes: a read from it waits.
UniqueFd IdleWriter(const std::string& fifo)
{
    // On Linux a FIFO opened for reading and writing opens at once, while O_WRONLY would wait for
    // a reader. As long as the descriptor lives, a reader sees no end of file.
    return UniqueFd(open(fifo.c_str(), O_RDWR | O_CLOEXEC));
}

// The arguments of one EncryptWith call. An empty certificate name leaves the run to find a
// certificate in the directory.
struct Call {
    std::string source;
    std::string certificate;
    std::string directory;
    std::vector<UniqueFd> held; // kept open during the call
};

// The set-up runs inside the test, once the row's own folder exists. It gets that folder with a
// trailing slash, so d + "in" is a full path.
struct Row {
    const char* name;
    std::function<Call(const std::string& d, const TestCertificate& r)> setUp;
    Status status;
    // Exact ("{dir}" the folder, resolved, with its slash), or ending in "..."
    // for the decoder's reason.
    std::string expected;
};

const std::string kDiscoveredNotRegular =
    "Error opening certificate file {dir}x.cer. Not a regular file\n";

std::vector<Row> Rows()
{
    // Supplies an ordinary source, so that the certificate is the only unusual input. The rows
    // capture this helper by value because they run after Rows has returned.
    const auto certificateOnly = [](const std::string& d, const std::string& cert,
                                    const std::string& dir) {
        WriteFile(d + "in", "plain");
        return Call{d + "in", cert, dir, {}};
    };
    return {
        {"FifoSourceWithoutWriter",
         [](const std::string& d, const TestCertificate& r) {
             MakeFifo(d + "in");
             return Call{d + "in", r.der, d, {}};
         },
         Status::SourceUnreadable, kSourceNotRegular},
        {"FifoSourceWithIdleWriter",
         [](const std::string& d, const TestCertificate& r) {
             MakeFifo(d + "in");
             Call call{d + "in", r.der, d, {}};
             // Handing the descriptor to the call keeps it open after the set-up returns. As a
             // plain local it would close here, and the row would repeat the one without a writer.
             call.held.push_back(IdleWriter(d + "in"));
             return call;
         },
         Status::SourceUnreadable, kSourceNotRegular},
        {"DeviceSource",
         [](const std::string& d, const TestCertificate& r) {
             // This device never reports an end, so reading it to the end would not finish.
             return Call{"/dev/zero", r.der, d, {}};
         },
         Status::SourceUnreadable, kSourceNotRegular},
        {"FifoCertificateWithoutWriterReadsAsEmpty",
         [=](const std::string& d, const TestCertificate&) {
             // With no writer, a read finds the end at once and the decoder gets no bytes. Hence
             // the status is CertificateInvalid, not CertificateUnreadable.
             MakeFifo(d + "r.cer");
             return certificateOnly(d, d + "r.cer", d);
         },
         Status::CertificateInvalid, kImportPrefix + "..."},
        // Discovery takes a regular file only: a planted pipe is never read.
        {"DiscoveredFifoCertificateIsRefusedUnread",
         [=](const std::string& d, const TestCertificate&) {
             MakeFifo(d + "x.cer");
             return certificateOnly(d, "", d);
         },
         Status::CertificateUnreadable, kDiscoveredNotRegular},
        {"DiscoveredFifoWithIdleWriterIsRefusedUnread",
         [=](const std::string& d, const TestCertificate&) {
             MakeFifo(d + "x.cer");
             Call call = certificateOnly(d, "", d);
             call.held.push_back(IdleWriter(d + "x.cer"));
             return call;
         },
         Status::CertificateUnreadable, kDiscoveredNotRegular},
        {"DeviceCertificateThatIsEmpty",
         [=](const std::string& d, const TestCertificate&) {
             // Reads as empty, like the FIFO without a writer, yet the refusal is for the file
             // type and not for the contents.
             return certificateOnly(d, "/dev/null", d);
         },
         Status::CertificateUnreadable, kCertificateNotRegular},
        {"DeviceCertificateWithoutEnd",
         [=](const std::string& d, const TestCertificate&) {
             return certificateOnly(d, "/dev/zero", d);
         },
         Status::CertificateUnreadable, kCertificateNotRegular},
    };
}

void ExpectMessage(const std::string& actual, const std::string& expected)
{
    // The size test comes first because size() - 3 would wrap round for a shorter string.
    if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
        const std::string prefix = expected.substr(0, expected.size() - 3);
        // Requires at least one character of reason between the fixed parts: they are 39 and 32
        // long, so the message needs 72 or more. It also stops the helper before the subtraction
        // below could wrap; the calling test goes on.
        ASSERT_GT(actual.size(), prefix.size() + kImportSuffix.size()) << actual;
        EXPECT_EQ(actual.substr(0, prefix.size()), prefix);
        EXPECT_EQ(actual.substr(actual.size() - kImportSuffix.size()), kImportSuffix);
    } else {
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(EngineTest, FifosAndDevicesAsInputsFailAtOnce)
{
    for (Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string d = dir.path().string() + "/";
        Call call = row.setUp(d, Recipient());
        // Taken after the set-up, so the planted FIFO counts as present. The comparison at the end
        // then shows that the failed run left neither an output nor a temporary file.
        const auto before = ListFolder(dir.path());

        const HangGuard guard(row.name);
        const EncryptResult result =
            EncryptWith(call.source, d + "out", call.certificate, call.directory);
        EXPECT_EQ(result.status, row.status) << StatusName(result.status);
        std::string expected = row.expected;
        // Only the discovery rows contain the five-character placeholder. The path is made
        // canonical since the message names the resolved folder, which differs when the temporary
        // path goes through a symbolic link.
        if (const std::size_t at = expected.find("{dir}"); at != std::string::npos) {
            expected.replace(at, 5, fs::canonical(dir.path()).string() + "/");
        }
        ExpectMessage(result.message, expected);
        EXPECT_EQ(ListFolder(dir.path()), before);
    }
}

TEST_F(EngineTest, LoadingAFifoOrDeviceCertificateDoesNotWait)
{
    struct LoadRow {
        const char* name;
        std::function<std::string(const std::string& d)> certificate;
        bool acceptPipe;
        bool heldOpen; // a writer keeps the FIFO open and never writes
        Status status;
        std::string expected;
    };
    const auto fifo = [](const std::string& d) {
        MakeFifo(d + "r.cer");
        return d + "r.cer";
    };
    const auto zero = [](const std::string&) { return std::string("/dev/zero"); };
    // Only the accepted FIFO gets as far as the decoder; the other rows stop at the file type. An
    // accepted pipe with an idle writer would wait without end, so that pairing is left to the
    // signal test below.
    const std::vector<LoadRow> rows{
        {"Fifo", fifo, true, false, Status::CertificateInvalid, kImportPrefix + "..."},
        {"Device", zero, true, false, Status::CertificateUnreadable, kCertificateNotRegular},
        // A caller that must never wait refuses every FIFO unread, even one
        // whose writer would keep it waiting for ever.
        {"FifoRefusedUnread", fifo, false, false, Status::CertificateUnreadable,
         kCertificateNotRegular},
        {"FifoWithIdleWriterRefusedUnread", fifo, false, true, Status::CertificateUnreadable,
         kCertificateNotRegular},
        {"DeviceRefusedUnread", zero, false, false, Status::CertificateUnreadable,
         kCertificateNotRegular},
    };
    for (const LoadRow& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string d = dir.path().string() + "/";
        const std::string certificate = row.certificate(d);
        // Opened before the load and kept to the end of the pass, so the FIFO has its writer
        // throughout the call. Rows that need none hold an empty descriptor.
        const UniqueFd writer = row.heldOpen ? IdleWriter(certificate) : UniqueFd();
        const HangGuard guard(row.name);
        const RecipientLoad load = LoadRecipient({certificate, d, row.acceptPipe});
        EXPECT_EQ(load.result.status, row.status) << StatusName(load.result.status);
        ExpectMessage(load.result.message, row.expected);
        EXPECT_FALSE(load.recipient.usable());
    }
}

TEST_F(EngineTest, RegularCertificateIsReadAlsoWhenPipesAreRefused)
{
    // The first pass names the DER file and gives no folder. The second gives the folder and no
    // name, so the PEM copy has to be discovered.
    for (const std::string& directory : {std::string(), m_dir.path().string()}) {
        SCOPED_TRACE(directory.empty() ? "named" : "discovered");
        if (!directory.empty()) {
            fs::copy_file(Recipient().pem, m_dir / "r.cer");
        }
        const RecipientLoad load =
            LoadRecipient({directory.empty() ? Recipient().der : "", directory, false});
        EXPECT_TRUE(load.result.ok()) << load.result.message;
        EXPECT_TRUE(load.recipient.usable());
    }
}

// Does nothing on purpose: its mere presence makes a blocked call return. Ignoring the signal
// would not interrupt the read, and the default action would end the process.
extern "C" void NoteSignal(int) {}

// Installs a handler for SIGUSR1 that does not restart interrupted calls, as
// the programs' stop signals do, and puts the former one back.
class NonRestartingSignal {
public:
    NonRestartingSignal()
    {
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        // Without SA_RESTART a blocked read fails with EINTR. With it the kernel would resume the
        // read, and the cancel flag would not get looked at.
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &m_saved);
    }
    ~NonRestartingSignal() { sigaction(SIGUSR1, &m_saved, nullptr); }

private:
    struct sigaction m_saved {};
};

TEST_F(EngineTest, SignalEndsAReadWaitingOnACertificatePipe)
{
    struct SignalRow {
        const char* name;
        bool discovered;
        Status status;
    };
    // Installed before a thread can be signalled, and restored only after the last one is joined.
    const NonRestartingSignal handler;
    // A named pipe is read until the signal ends the wait; discovery refuses
    // it without waiting at all.
    for (const SignalRow& row : {SignalRow{"Named", false, Status::Cancelled},
                                 SignalRow{"Discovered", true, Status::CertificateUnreadable}}) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        const std::string d = dir.path().string() + "/";
        WriteFile(d + "in", "plain");
        MakeFifo(d + "r.cer");
        const UniqueFd writer = IdleWriter(d + "r.cer");
        ASSERT_TRUE(writer);

        const HangGuard guard(row.name);
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        EncryptOptions options;
        options.cancel = &cancel;
        EncryptResult result;
        // The thread works on locals by reference, so it must be joined before they go. It writes
        // result before setting done, and the test reads result only after the join.
        std::thread run([&] {
            result =
                EncryptWith(d + "in", d + "out", row.discovered ? "" : d + "r.cer", d, options);
            done = true;
        });
        // The run waits for certificate bytes that never come; a cancel and a
        // signal must end that wait. The signal is repeated in case it lands
        // before the read starts.
        cancel = true;
        // The thread may finish between the check and the signal, but its handle stays valid until
        // the join, which comes after this loop.
        while (!done) {
            pthread_kill(run.native_handle(), SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        run.join();
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.message, row.discovered ? "Error opening certificate file " +
                                                       fs::canonical(dir.path()).string() +
                                                       "/r.cer. Not a regular file\n"
                                                 : std::string(kCancelledMessage));
        // No output and no partial file may remain, whether the run was cancelled or refused.
        EXPECT_EQ(ListFolder(dir.path()), (std::vector<std::string>{"in", "r.cer"}));
    }
}

} // namespace
} // namespace parcelock::test
