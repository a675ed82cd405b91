// Every failure the engine reports, with its exact message, and that none of
// them leaves a file behind.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <openssl/crypto.h>
#include <openssl/provider.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include "base/file_io.h"
#include "base/unique_fd.h"
#include "encrypt_file.h"
#include "test_points.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
using namespace std::string_literals;
namespace {

// What one case asks of the engine. The last two members have defaults, so a case usually gives
// four strings: source, destination, certificate, and the folder to search when the certificate is
// empty.
struct Call {
    std::string source;
    std::string destination;
    std::string certificate;
    std::string directory;
    EncryptOptions options{};
    void (*midRun)() = nullptr; // done at the engine's mid-run test point
};

// The folder's resolved path with a trailing '/', as discovery names what it finds.
std::string Resolved(const std::string& folder)
{
    return fs::canonical(folder).string() + "/";
}

// One row of the table. setUp runs again for each shape and each calling form, in a new folder
// each time, so it must build everything it needs. expected is a function because many messages
// contain that folder's path, which is not known when the table is made.
struct FailureCase {
    const char* name;
    Status status;
    // Prepares the folder and says what to call; gets the folder with a trailing '/'.
    std::function<Call(const std::string& dir, const TestCertificate& recipient)> setUp;
    std::function<std::string(const std::string& dir)> expected;
    bool targetCreated = false; // the failure comes after the target was created
};

// The source that RewriteSourceOnce rewrites.
std::string g_rewritten;

// Rewrites all of g_rewritten in place with other bytes of the same size, once.
void RewriteSourceOnce()
{
    // An empty name means there is nothing to rewrite or it has been done already, so the test
    // point may fire repeatedly in one run.
    if (g_rewritten.empty()) {
        return;
    }
    const std::string bytes = PatternBytes(fs::file_size(g_rewritten), 9);
    // Opened without O_TRUNC: the size must stay the same throughout, or the run could report a
    // changed size and not a changed file.
    const UniqueFd fd(open(g_rewritten.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(pwrite(fd.get(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    // Clearing the name is what makes this happen once; the next case that wants a rewrite sets it
    // again in its setUp.
    g_rewritten.clear();
}

// Gives path times long past, so that any write gives it new ones.
void SetPastTimes(const std::string& path)
{
    // Both access and modification time become one billion seconds after the epoch, in 2001.
    // Without this, a rewrite soon after the file was made could fall in the same clock tick and
    // leave the times equal.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
}

// Sets the engine's test points for one call, and clears them.
class TestPoints {
public:
    explicit TestPoints(void (*midRun)())
    {
        // The flag is static, so it still holds the previous call's answer until it is reset here.
        // It has to be static because the test point takes a function without captures.
        s_targetCreated = false;
        test_point::afterDestinationCreated = [] { s_targetCreated = true; };
        // Null for the cases that do nothing mid-run, which leaves the point unset.
        test_point::midRun = midRun;
    }
    ~TestPoints()
    {
        test_point::afterDestinationCreated = nullptr;
        test_point::midRun = nullptr;
    }
    // A copy going out of scope would clear the points under the object still in use.
    TestPoints(const TestPoints&) = delete;
    TestPoints& operator=(const TestPoints&) = delete;
    static bool targetCreated() { return s_targetCreated; }

private:
    static inline bool s_targetCreated = false;
};

const std::string kNoCert = "No certificate found in working directory.";

// The table of failures, used by FailureMessages in every shape and both calling forms. A row
// ending in true expects the target to have been created before the failure, so those rows also
// test its removal; the other rows must fail before any target is made.
std::vector<FailureCase> Cases()
{
    return {
        {"MissingSourceComesFirstEvenWithoutCertificate", Status::SourceNotFound,
         [](const std::string& d, const TestCertificate&) {
             // Source and certificate are both missing, which fixes the order of the reports: the
             // source is named.
             return Call{d + "missing", d + "out", d + "nocert.cer", d};
         },
         [](const std::string& d) {
             return "Error opening source file " + d + "missing. No such file or directory\n";
         }},
        {"NamedCertificateMissing", Status::CertificateNotFound,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", d + "nocert.cer", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + d +
                    "nocert.cer. No such file or directory\n";
         }},
        {"NamedCertificateIsAFolder", Status::CertificateUnreadable,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "folder.cer");
             return Call{d + "in", d + "out", d + "folder.cer", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + d + "folder.cer. Is a directory\n";
         }},
        {"NoCertificateDiscovered", Status::CertificateNotFound,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string&) { return "Error opening certificate file. " + kNoCert + "\n"; }},
        {"TwoCertificatesDiscovered", Status::CertificateSeveral,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::copy_file(r.der, d + "a.cer");
             // The upper-case ending is deliberate: two matches are found only if the search
             // ignores case in ".cer".
             fs::copy_file(r.der, d + "b.CER");
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string&) {
             return std::string("Error opening certificate file. Multiple certificates found in "
                                "working directory.\n");
         }},
        {"CertificateReadFails", Status::CertificateUnreadable,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             // This file opens normally, but a read at offset 0 asks for the unmapped address 0
             // and fails with an input/output error. That reaches the read failure without special
             // hardware.
             return Call{d + "in", d + "out", "/proc/self/mem", d};
         },
         [](const std::string&) {
             return std::string("Error reading certificate file /proc/self/mem. Input/output "
                                "error\n");
         }},
        {"SourceIsAFolder", Status::SourceUnreadable,
         [](const std::string& d, const TestCertificate& r) {
             fs::create_directory(d + "folder");
             return Call{d + "folder", d + "out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening source file " + d + "folder. Is a directory\n";
         }},
        {"SourceIsADevice", Status::SourceUnreadable,
         [](const std::string& d, const TestCertificate& r) {
             return Call{"/dev/null", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. Not a regular file. Could not get "
                                "size of source data.\n");
         }},
        // Files in /proc claim a size of 0 and then give more: a source that
        // changed while it was read.
        {"SourceChangedSize", Status::SourceChanged,
         [](const std::string& d, const TestCertificate& r) {
             return Call{"/proc/self/status", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. The file changed size while it was "
                                "read. Could not get the source data.\n");
         },
         true},
        // Rewritten mid-way, it keeps its size but not its times.
        {"SourceRewrittenInPlaceWithTheSameSize", Status::SourceChanged,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "source", PatternBytes(3 << 20));
             // Must come after WriteFile, which would give the file current times again.
             SetPastTimes(d + "source");
             // Names the file for RewriteSourceOnce, which cannot take arguments since the test
             // point is a plain function pointer.
             g_rewritten = d + "source";
             Call call{d + "source", d + "out", r.der, d};
             call.midRun = RewriteSourceOnce;
             return call;
         },
         [](const std::string&) {
             return std::string("Error reading source file. The file was changed while it was "
                                "read. Could not get the source data.\n");
         },
         true},
        {"SourceReadFails", Status::SourceUnreadable,
         [](const std::string& d, const TestCertificate& r) {
             // As with the certificate, opening works and the first read fails. The target exists
             // by then, hence the true at the end of this row.
             return Call{"/proc/self/mem", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. Input/output error. Could not get "
                                "the source data.\n");
         },
         true},
        {"DestinationFolderMissing", Status::TargetFolderMissing,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "nowhere/out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening ciphertext file (destination file) " + d +
                    "nowhere/out. No such file or directory\n";
         }},
        // Refused before any work, as the commit would refuse it.
        {"DestinationNameTooLong", Status::WriteFailed,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", PatternBytes(3 << 20));
             // 256 bytes is one more than the 255 that common Linux file systems allow for a name.
             // The source is 3 MiB, yet no target may be created.
             return Call{d + "in", d + std::string(256, 'n'), r.der, d};
         },
         [](const std::string&) {
             return "Error writing data to file. " + SystemText(ENAMETOOLONG) +
                    ". Could not write the encrypted data to the destination file.\n";
         }},
        {"DestinationIsAFolder", Status::TargetNotRegular,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "out");
             return Call{d + "in", d + "out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening ciphertext file (destination file) " + d +
                    "out. Is a directory\n";
         }},
        {"DestinationExistsAndIsNotToBeReplaced", Status::TargetExists,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             WriteFile(d + "out", "kept");
             // The options are left at their default, which therefore has to mean that an existing
             // file is kept.
             return Call{d + "in", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("The destination file exists and was not replaced.\n");
         }},
        {"SourceAndDestinationAreOneFile", Status::SameFile,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "plain");
             Call call{d + "in", d + "in", r.der, d};
             // Replacing is allowed here so that the refusal can only come from source and
             // destination being one file, not from the destination existing.
             call.options.replace = Replace::Always();
             return call;
         },
         [](const std::string& d) {
             return "The source file and the destination file are the same file " + d + "in.\n";
         }},
        // A search that cannot be made is the search's own message with the
        // system's reason; the status still tells the folder apart.
        {"StartFolderMissing", Status::StartFolderUnreadable,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             // The folder is never created. The certificate name is empty, so the run has to
             // search and meets the missing folder.
             return Call{d + "in", d + "out", "", d + "gone/"};
         },
         [](const std::string&) {
             return std::string("Error opening certificate file. No such file or directory\n");
         }},
        {"StartFolderIsAFile", Status::StartFolderUnreadable,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", "", d + "in"};
         },
         [](const std::string&) {
             return std::string("Error opening certificate file. Not a directory\n");
         }},
        // A folder named "*.cer" is no match: the search found nothing.
        {"DiscoveredCertificateIsAFolder", Status::CertificateNotFound,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "old.cer");
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string&) { return "Error opening certificate file. " + kNoCert + "\n"; }},
        {"DiscoveredCertificateIsAPipe", Status::CertificateUnreadable,
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             // A blocking open of a pipe that has no writer would wait forever, so this row also
             // shows that the engine gets to its refusal without hanging.
             mkfifo((d + "planted.cer").c_str(), 0600);
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + Resolved(d) +
                    "planted.cer. Not a regular file\n";
         }},
        {"DiscoveredCertificateOthersMayWrite", Status::CertificateUnreadable,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::copy_file(r.der, d + "bank.cer");
             // Set by chmod after the copy, because chmod is not narrowed by the process's umask.
             // The certificate itself is valid: only its mode can cause the refusal.
             chmod((d + "bank.cer").c_str(), 0666);
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + Resolved(d) +
                    "bank.cer. Another user could change it: writable by others (mode 0666)\n";
         }},
        {"DiscoveredInASharedFolder", Status::CertificateUnreadable,
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "shared");
             fs::copy_file(r.der, d + "shared/bank.cer");
             // Mode 1777 is that of a shared temporary folder. The sticky bit stops others from
             // removing the file, but the folder is still expected to be refused. The certificate
             // is copied in first with its own mode, so the message has to blame the folder.
             chmod((d + "shared").c_str(), 01777);
             return Call{d + "in", d + "out", "", d + "shared"};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + Resolved(d) +
                    "shared/bank.cer. Another user could change the folder " + Resolved(d) +
                    "shared: writable by others (mode 1777)\n";
         }},
    };
}

// Each case in each way a run streams.
std::vector<std::pair<RunShape, FailureCase>> WithEveryShape(const std::vector<FailureCase>& cases)
{
    // The pairs are copies, not references: the caller passes a temporary table that is gone
    // before the loop over the result begins.
    std::vector<std::pair<RunShape, FailureCase>> all;
    for (const RunShape& shape : kRunShapes) {
        for (const FailureCase& c : cases) {
            all.emplace_back(shape, c);
        }
    }
    return all;
}

// The one call, or the recipient loaded first and then EncryptForLoad: the
// same outcome either way, a source that cannot be opened named first.
EncryptResult EncryptInForm(const Call& call, bool loadedFirst)
{
    if (!loadedFirst) {
        return EncryptWith(call.source, call.destination, call.certificate, call.directory,
                           call.options);
    }
    // The load is passed on even if it failed. EncryptForLoad can then still name a missing source
    // first, as the single call does; stopping here on a failed load would change which error is
    // reported.
    const RecipientLoad load =
        LoadRecipient(RecipientSource{call.certificate, call.directory}, call.options.cancel);
    return EncryptForLoad(SourceFile{call.source}, TargetFile{call.destination}, load,
                          call.options);
}

// Runs each row in every shape, once through the single call and once with the recipient loaded
// beforehand. Status, message, target creation and the folder's contents have to match the row
// each time.
TEST_F(EngineTest, FailureMessages)
{
    for (const auto& [shape, c] : WithEveryShape(Cases())) {
        for (const bool loadedFirst : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + "/" + c.name +
                         (loadedFirst ? " (loaded first)" : ""));
            TempDir dir;
            const std::string d = dir.path().string() + "/";
            Call call = c.setUp(d, Recipient());
            // Applied after setUp, so the shape is added to options the case has already chosen,
            // such as Replace::Always.
            call.options = InShape(call.options, shape);
            // Listed after setUp, so the case's own files count as present and just the engine's
            // changes show up as a difference.
            const auto before = ListFolder(dir.path());

            // Not every case makes a file called "in". An empty string then stands for nothing to
            // compare, and the check at the end is skipped.
            const std::string plainBefore = fs::is_regular_file(d + "in") ? ReadFile(d + "in") : "";

            EncryptResult result;
            {
                // Lives just for the call, so the test points cannot fire in the checks or in the
                // next case's setUp.
                const TestPoints points(call.midRun);
                result = EncryptInForm(call, loadedFirst);
                EXPECT_EQ(TestPoints::targetCreated(), c.targetCreated);
            }
            EXPECT_EQ(result.status, c.status) << StatusName(result.status);
            EXPECT_EQ(result.message, c.expected(d));
            // A digest is for a finished target, so a failure must not carry one.
            EXPECT_TRUE(result.targetSha256.empty());
            EXPECT_EQ(ListFolder(dir.path()), before) << "a failure left or removed a file";
            if (!plainBefore.empty()) {
                EXPECT_EQ(ReadFile(d + "in"), plainBefore);
            }
        }
    }
}

// The decoder's reason differs from row to row, so the test fixes the text before and after it and
// only requires that something stands between.
TEST_F(EngineTest, CertificateThatDoesNotDecodeIsRefusedWithTheDecodersReason)
{
    struct Row {
        const char* name;
        std::function<std::string()> certificateBytes;
    };
    const std::vector<Row> rows{
        {"PemWithTheBase64Broken",
         [] {
             std::string pem = ReadFile(Recipient().pem);
             // The first line break ends the BEGIN line, so adding 5 lands on the fifth character
             // of the base64 text. '*' is not in the base64 alphabet, which breaks the data but
             // leaves the PEM frame whole.
             pem[pem.find('\n') + 5] = '*';
             return pem;
         }},
        {"Empty", [] { return std::string(); }},
        {"Text", [] { return std::string("not a certificate at all"); }},
    };
    WriteFile(m_dir / "in", "x");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(m_dir / "bad.cer", row.certificateBytes());
        const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", m_dir / "bad.cer");
        EXPECT_EQ(result.status, Status::CertificateInvalid);
        const std::string& message = result.message;
        const std::string prefix = "Error in CertCreateCertificateContext. ";
        const std::string suffix = ". Could not import certificate.\n";
        // Strictly greater, so at least one character of reason is present. It is an ASSERT
        // because the substr calls below need a message at least as long as the suffix; on a
        // shorter one the subtraction would wrap around and substr would throw.
        ASSERT_GT(message.size(), prefix.size() + suffix.size()) << message;
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
        EXPECT_FALSE(fs::exists(m_dir / "out"));
    }
}

TEST_F(EngineTest, BytesAfterTheCertificateAreIgnored)
{
    // A DER certificate states its own length, so the decoder can tell where it ends and the 20000
    // added bytes are left over.
    WriteFile(m_dir / "padded.cer", ReadFile(Recipient().der) + std::string(20000, 'z'));
    WriteFile(m_dir / "in", "x");
    const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", m_dir / "padded.cer");
    EXPECT_TRUE(result.ok()) << result.message;
}

TEST_F(EngineTest, NonRsaCertificateCannotBeUsed)
{
    const TestCertificate ec = MakeCertificate(m_dir.path(), "ed25519", KeyKind::Ed25519);
    WriteFile(m_dir / "in", "x");
    const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", ec.der);
    EXPECT_EQ(result.status, Status::CertificateNotRsa);
    EXPECT_EQ(result.message, "Error in CryptEncryptMessage. The certificate's public key is not "
                              "an RSA key. Could not get size of the encrypted blob.\n");
    EXPECT_FALSE(fs::exists(m_dir / "out"));
}

// A keyUsage extension that leaves out keyEncipherment forbids encryption; no
// extension, or one that has it (with or without dataEncipherment), allows it.
TEST_F(EngineTest, KeyUsageWithoutKeyEnciphermentIsRefused)
{
    // Each row is tried through LoadRecipient alone and through a whole run, and both have to
    // agree on whether the certificate is usable.
    const struct {
        const char* name;
        const char* extension; // openssl req -addext; empty: none
        bool usable;
    } cases[] = {
        {"none", "", true},
        {"keyEncipherment", "keyUsage=critical,keyEncipherment", true},
        {"nationalScheme", "keyUsage=keyEncipherment,digitalSignature", true},
        {"signingOnly", "keyUsage=critical,digitalSignature,nonRepudiation", false},
        {"dataEnciphermentOnly", "keyUsage=dataEncipherment", false},
    };
    WriteFile(m_dir / "in", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty extension must add no option at all; an -addext with an empty value would not
        // be the same as a certificate without keyUsage.
        const std::string extra =
            *c.extension == 0 ? std::string() : "-addext " + ShellQuote(c.extension);
        const TestCertificate cert =
            MakeCertificate(m_dir.path(), c.name, KeyKind::Rsa, "/CN=Usage", extra);
        const RecipientLoad load = LoadRecipient({cert.der, "", false});
        EXPECT_EQ(load.result.ok(), c.usable) << load.result.message;
        // Still described, so the window can say whose it is.
        EXPECT_EQ(load.recipient.subject(), "Usage");
        const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", cert.der);
        if (c.usable) {
            EXPECT_TRUE(result.ok()) << result.message;
        } else {
            EXPECT_EQ(load.result.status, Status::CertificateNotForEncryption);
            EXPECT_EQ(result.status, Status::CertificateNotForEncryption);
            EXPECT_EQ(result.message, "The certificate may not be used for encryption: its key "
                                      "usage lacks keyEncipherment.\n");
            EXPECT_FALSE(fs::exists(m_dir / "out"));
        }
        // The default options refuse an existing destination, so a usable row's output would make
        // the next run fail. Where the run was refused there is no file, and remove simply returns
        // false.
        fs::remove(m_dir / "out");
    }
}

// Lowers the largest file this process may write, and puts it back.
class FileSizeLimit {
public:
    // The limit and the signal's handling belong to the whole process, so an object of this class
    // should enclose the one run under test and nothing else that writes files.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // A write beyond the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write fails with EFBIG and the engine gets an error to report.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Only the soft limit goes down. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
};

// The source is 3 MiB and the limit 1 MiB, so writing starts normally and fails about a third of
// the way through.
TEST_F(EngineTest, WriteFailingMidwayLeavesTheFormerDestination)
{
    WriteFile(m_dir / "in", PatternBytes(3 << 20));
    for (const RunShape& shape : kRunShapes) {
        SCOPED_TRACE(shape.name);
        WriteFile(m_dir / "out", "former bytes");
        const auto before = ListFolder(m_dir.path());

        EncryptOptions options;
        options.replace = Replace::Always();
        EncryptResult result;
        {
            // The block ends before the checks, so the limit is lifted by the time the test reads
            // files and reports results.
            const FileSizeLimit limit(1 << 20);
            result = EncryptForSuite(m_dir / "in", m_dir / "out", InShape(options, shape));
        }
        EXPECT_EQ(result.status, Status::WriteFailed);
        EXPECT_EQ(result.systemError, EFBIG);
        EXPECT_EQ(result.message, "Error writing data to file. File too large. Could not write "
                                  "the encrypted data to the destination file.\n");
        EXPECT_TRUE(result.targetSha256.empty());
        EXPECT_EQ(ReadFile(m_dir / "out"), "former bytes");
        EXPECT_EQ(ListFolder(m_dir.path()), before);
    }
}

// GCM's tag is the last write, after the whole content: failing there is a failed write like
// any other, and the former file stays. The limit is one byte short of the whole message.
TEST_F(EngineTest, AWriteFailingAtGcmsTagLeavesTheFormerDestination)
{
    WriteFile(m_dir / "in", PatternBytes((2 << 20) + 5));
    EncryptOptions options;
    options.cipher = ContentCipherKind::Aes256Gcm;
    options.replace = Replace::Always();
    // A first run without a limit measures the finished message. The second has the same source,
    // recipient and cipher, so its length is the same.
    const EncryptResult whole = EncryptForSuite(m_dir / "in", m_dir / "out", options);
    ASSERT_TRUE(whole.ok()) << whole.message;
    const std::uintmax_t size = fs::file_size(m_dir / "out");
    // Replaces the measuring run's output, so that the check below can tell a kept file from a
    // newly written one.
    WriteFile(m_dir / "out", "former bytes");
    const auto before = ListFolder(m_dir.path());
    EncryptResult result;
    {
        // The trailer is 18 bytes, 04 10 and a 16-byte tag, so a limit of size - 1 lets the
        // content through and falls inside the tag. A write crossing the limit is cut short, and
        // the attempt to write the remaining byte gets EFBIG.
        const FileSizeLimit limit(size - 1);
        result = EncryptForSuite(m_dir / "in", m_dir / "out", options);
    }
    EXPECT_EQ(result.status, Status::WriteFailed);
    EXPECT_EQ(result.systemError, EFBIG);
    EXPECT_TRUE(result.targetSha256.empty());
    EXPECT_EQ(ReadFile(m_dir / "out"), "former bytes");
    EXPECT_EQ(ListFolder(m_dir.path()), before);
}

// A 1 MiB source meets a 64 KiB file system, so the space runs out early in the run. The source
// lies outside the small mount and takes none of it.
TEST_F(EngineTest, FullDiskIsReportedAsSuchAndKeepsTheFormerDestination)
{
    const std::string small = m_dir / "small";
    const SmallTmpfs mounted(small, "64k");
    // Where the small file system cannot be mounted, the test is skipped with the reason and does
    // not count as failed.
    if (!mounted) {
        GTEST_SKIP() << mounted.why();
    }
    WriteFile(m_dir / "in", PatternBytes(1 << 20));
    WriteFile(small + "/out", "former bytes");

    for (const RunShape& shape : kRunShapes) {
        SCOPED_TRACE(shape.name);
        EncryptOptions options;
        options.replace = Replace::Always();
        const EncryptResult result =
            EncryptForSuite(m_dir / "in", small + "/out", InShape(options, shape));
        EXPECT_EQ(result.status, Status::DiskFull);
        EXPECT_EQ(result.systemError, ENOSPC);
        EXPECT_EQ(result.message,
                  "Error writing data to file. " + SystemText(ENOSPC) +
                      ". Could not write the encrypted data to the destination file.\n");
        EXPECT_EQ(ReadFile(small + "/out"), "former bytes");
        // Besides showing a clean folder, this matters for the next shape: a leftover would go on
        // using up the little space there is.
        EXPECT_EQ(ListFolder(small), std::vector<std::string>{"out"});
    }
}

// Runs body in a child process as a user that folder permissions bind
// (nobody, when the tests run as root) and gives back what it returned.
std::string AsUnprivilegedUser(const std::function<std::string()>& body)
{
    // The child's answer comes back through this pipe, since after fork it works on its own copy
    // of memory and changes to captured variables never reach the parent.
    int ends[2];
    if (pipe(ends) != 0) {
        return "pipe failed";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        std::string out = "could not drop privileges";
        // The order matters: setuid comes last, because once root is given up the process may no
        // longer change its groups. If a step fails, body is not run and the text above goes back
        // instead, which the caller's comparison then shows.
        if (geteuid() != 0 ||
            (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0)) {
            out = body();
        }
        const ssize_t written = write(ends[1], out.data(), out.size());
        // Leaves without running exit handlers or flushing the output buffers copied from the
        // parent, which could otherwise print the test program's output twice.
        _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    // The parent must drop its own write end, or read below would never see the end of the pipe
    // and the loop would wait forever.
    close(ends[1]);
    std::string got;
    char buffer[4096];
    ssize_t n;
    // Emptied before waitpid: a child with more to say than the pipe holds would block in write,
    // and a parent already waiting for it would never read.
    while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
        got.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got;
}

TEST_F(EngineTest, FolderWithoutTheRightToWriteIsAccessDenied)
{
    const std::string folder = m_dir / "closed";
    fs::create_directory(folder);
    WriteFile(m_dir / "in", "plain");
    // The certificate is copied so that its mode can be set here, without touching the one the
    // whole suite shares.
    fs::copy_file(Recipient().der, m_dir / "r.cer");
    // Everyone may read and pass through; nobody may create.
    for (const std::string& path : {m_dir.path().string(), folder}) {
        chmod(path.c_str(), 0755);
    }
    chmod((m_dir / "in").c_str(), 0644);
    chmod((m_dir / "r.cer").c_str(), 0644);

    // The child returns plain text and the parent compares it: a failed EXPECT inside the child
    // would be recorded only in the child's copy of the test state. Status and message are joined
    // by '|' so that one comparison covers both.
    const std::string got = AsUnprivilegedUser([&] {
        const EncryptResult result = EncryptWith(m_dir / "in", folder + "/out", m_dir / "r.cer");
        return std::string(StatusName(result.status)) + "|" + result.message;
    });
    EXPECT_EQ(got, "target-access-denied|Error opening ciphertext file (destination file) " +
                       folder + "/out. " + SystemText(EACCES) + "\n");
    EXPECT_TRUE(ListFolder(folder).empty());
}

} // namespace
} // namespace parcelock::test
