// Every failure the engine reports, with its exact message, and that none of
// them leaves a file behind.

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/provider.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>

#include "encrypt_file.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
using namespace std::string_literals;
namespace {

struct Call {
    std::string source;
    std::string destination;
    std::string certificate;
    std::string directory;
};

struct FailureCase {
    const char* name;
    // Prepares the folder and says what to call; gets the folder with a trailing '/'.
    std::function<Call(const std::string& dir, const TestCertificate& recipient)> setUp;
    std::function<std::string(const std::string& dir)> expected;
};

const std::string kNoCert = "No certificate found in working directory.";

std::vector<FailureCase> Cases()
{
    return {
        {"MissingSourceComesFirstEvenWithoutCertificate",
         [](const std::string& d, const TestCertificate&) {
             return Call{d + "missing", d + "out", d + "nocert.cer", d};
         },
         [](const std::string& d) {
             return "Error opening source file " + d + "missing. No such file or directory\n";
         }},
        {"NamedCertificateMissing",
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", d + "nocert.cer", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + d +
                    "nocert.cer. No such file or directory\n";
         }},
        {"NamedCertificateIsAFolder",
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "folder.cer");
             return Call{d + "in", d + "out", d + "folder.cer", d};
         },
         [](const std::string& d) {
             return "Error opening certificate file " + d + "folder.cer. Is a directory\n";
         }},
        {"NoCertificateDiscovered",
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string&) { return "Error opening certificate file. " + kNoCert + "\n"; }},
        {"TwoCertificatesDiscovered",
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::copy_file(r.der, d + "a.cer");
             fs::copy_file(r.der, d + "b.CER");
             return Call{d + "in", d + "out", "", d};
         },
         [](const std::string&) {
             return std::string("Error opening certificate file. Multiple certificates found in "
                                "working directory.\n");
         }},
        {"CertificateReadFails",
         [](const std::string& d, const TestCertificate&) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "out", "/proc/self/mem", d};
         },
         [](const std::string&) {
             return std::string("Error reading certificate file /proc/self/mem. Input/output "
                                "error\n");
         }},
        {"SourceIsAFolder",
         [](const std::string& d, const TestCertificate& r) {
             fs::create_directory(d + "folder");
             return Call{d + "folder", d + "out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening source file " + d + "folder. Is a directory\n";
         }},
        {"SourceIsADevice",
         [](const std::string& d, const TestCertificate& r) {
             return Call{"/dev/null", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. Not a regular file. Could not get "
                                "size of source data.\n");
         }},
        // Files in /proc claim a size of 0 and then give more: a source that
        // changed while it was read.
        {"SourceChangedSize",
         [](const std::string& d, const TestCertificate& r) {
             return Call{"/proc/self/status", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. The file changed size while it was "
                                "read. Could not get the source data.\n");
         }},
        {"SourceReadFails",
         [](const std::string& d, const TestCertificate& r) {
             return Call{"/proc/self/mem", d + "out", r.der, d};
         },
         [](const std::string&) {
             return std::string("Error reading source file. Input/output error. Could not get "
                                "the source data.\n");
         }},
        {"DestinationFolderMissing",
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             return Call{d + "in", d + "nowhere/out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening ciphertext file (destination file) " + d +
                    "nowhere/out. No such file or directory\n";
         }},
        {"DestinationIsAFolder",
         [](const std::string& d, const TestCertificate& r) {
             WriteFile(d + "in", "x");
             fs::create_directory(d + "out");
             return Call{d + "in", d + "out", r.der, d};
         },
         [](const std::string& d) {
             return "Error opening ciphertext file (destination file) " + d +
                    "out. Is a directory\n";
         }},
    };
}

TEST_F(EngineTest, FailureMessages)
{
    for (const FailureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string d = dir.path().string() + "/";
        const Call call = c.setUp(d, Recipient());
        const auto before = ListFolder(dir.path());

        std::string message = "stale";
        EXPECT_EQ(EncryptFileForRecipient(call.source, call.destination, call.certificate, message,
                                          call.directory),
                  0);
        EXPECT_EQ(message, c.expected(d));
        EXPECT_EQ(ListFolder(dir.path()), before) << "a failure left or removed a file";
    }
}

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
        std::string message;
        EXPECT_EQ(
            EncryptFileForRecipient(m_dir / "in", m_dir / "out", m_dir / "bad.cer", message, ""),
            0);
        const std::string prefix = "Error in CertCreateCertificateContext. ";
        const std::string suffix = ". Could not import certificate.\n";
        ASSERT_GT(message.size(), prefix.size() + suffix.size()) << message;
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
        EXPECT_FALSE(fs::exists(m_dir / "out"));
    }
}

TEST_F(EngineTest, BytesAfterTheCertificateAreIgnored)
{
    WriteFile(m_dir / "padded.cer", ReadFile(Recipient().der) + std::string(20000, 'z'));
    WriteFile(m_dir / "in", "x");
    std::string message;
    EXPECT_EQ(
        EncryptFileForRecipient(m_dir / "in", m_dir / "out", m_dir / "padded.cer", message, ""), 1)
        << message;
}

TEST_F(EngineTest, NonRsaCertificateCannotBeUsed)
{
    const TestCertificate ec = MakeCertificate(m_dir.path(), "ec", KeyKind::Ec);
    WriteFile(m_dir / "in", "x");
    std::string message;
    EXPECT_EQ(EncryptFileForRecipient(m_dir / "in", m_dir / "out", ec.der, message, ""), 0);
    EXPECT_EQ(message, "Error in CryptEncryptMessage. The certificate's public key is not an RSA "
                       "key. Could not get size of the encrypted blob.\n");
    EXPECT_FALSE(fs::exists(m_dir / "out"));
}

// Lowers the largest file this process may write, and puts it back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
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

TEST_F(EngineTest, WriteFailingMidwayLeavesTheFormerDestination)
{
    WriteFile(m_dir / "in", PatternBytes(3 << 20));
    WriteFile(m_dir / "out", "former bytes");
    const auto before = ListFolder(m_dir.path());

    std::string message;
    int result;
    {
        const FileSizeLimit limit(1 << 20);
        result = Encrypt(m_dir / "in", m_dir / "out", message);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(message, "Error writing data to file. File too large. Could not write the encrypted "
                       "data to the destination file.\n");
    EXPECT_EQ(ReadFile(m_dir / "out"), "former bytes");
    EXPECT_EQ(ListFolder(m_dir.path()), before);
}

} // namespace
} // namespace parcelock::test
