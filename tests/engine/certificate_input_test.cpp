// How the certificate file is read: whole, from a file or a pipe, up to a limit.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <thread>

#include "base/unique_fd.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// Encrypts a short file for a certificate that varies in size, encoding and way of arriving, then
// decrypts with openssl to show that the right key was used. One test walks across the size limit,
// one uses a genuinely large certificate, and one feeds the bytes through PiecewisePipe, whose
// thread writes while the engine reads.
constexpr std::size_t kLimit = std::size_t{1} << 20;
const std::string kTooLong =
    "Error in CertCreateCertificateContext. The certificate file is longer "
    "than 1 MiB. Could not import certificate.\n";

// The size must not be below that of bytes, as the unsigned subtraction would wrap. The filler
// comes after the certificate, so a 1,000-byte one padded to 1,048,576 bytes is followed by
// 1,047,576 letters.
std::string PaddedTo(const std::string& bytes, std::size_t size)
{
    return bytes + std::string(size - bytes.size(), 'z');
}

TEST_F(EngineTest, CertificateFileIsReadWholeUpToTheLimit)
{
    struct Row {
        const char* name;
        // Called when its row runs, so the padded contents, up to 5 MiB, are not all held at once.
        std::function<std::string()> certificateBytes;
        const char* expectedMessage; // empty: encrypts for the recipient
    };
    const std::string der = ReadFile(Recipient().der);
    const std::string pem = ReadFile(Recipient().pem);
    const std::vector<Row> rows{
        {"Der", [&] { return der; }, ""},
        {"DerWithTrailingBytes", [&] { return der + PatternBytes(40000); }, ""},
        {"DerPaddedToTheLimit", [&] { return PaddedTo(der, kLimit); }, ""},
        {"PemPaddedToTheLimit", [&] { return PaddedTo(pem, kLimit); }, ""},
        {"DerOneByteOverTheLimit", [&] { return PaddedTo(der, kLimit + 1); }, kTooLong.c_str()},
        {"PemFarOverTheLimit", [&] { return PaddedTo(pem, 5 * kLimit); }, kTooLong.c_str()},
    };
    WriteFile(m_dir / "in", "whole");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(m_dir / "r.cer", row.certificateBytes());
        const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", m_dir / "r.cer");
        EXPECT_EQ(result.message, row.expectedMessage);
        // An empty expected message stands for success; any other text must come with the
        // unreadable status.
        EXPECT_EQ(result.status,
                  *row.expectedMessage == '\0' ? Status::Ok : Status::CertificateUnreadable);
        if (result.ok()) {
            const Decrypted back = DecryptWithOpenSsl(m_dir / "out", Recipient());
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.bytes, "whole");
        } else {
            EXPECT_FALSE(fs::exists(m_dir / "out"));
        }
        // The next row must start without an output, or the check that a refusal writes nothing
        // would find this one.
        fs::remove(m_dir / "out");
    }
}

TEST_F(EngineTest, CertificateWithManyAlternativeNamesIsUsable)
{
    std::string names = "subjectAltName=";
    for (int i = 0; i < 1100; ++i) {
        names += (i == 0 ? "DNS:host" : ",DNS:host") + std::to_string(i) + ".example.com";
    }
    const TestCertificate big = MakeCertificate(m_dir.path(), "big", KeyKind::Rsa, "/CN=Big",
                                                "-addext " + ShellQuote(names));
    // Makes sure the names really are in the certificate. The 1,100 names have 20,890 characters,
    // and with two bytes of tag and length each they take 23,090 bytes in DER.
    ASSERT_GT(fs::file_size(big.der), 22000u);
    WriteFile(m_dir / "in", "many names");
    EncryptOptions replace;
    // The second pass writes to the same output, which still exists from the first.
    replace.replace = Replace::Always();
    for (const std::string& path : {big.der, big.pem}) {
        SCOPED_TRACE(path);
        const EncryptResult result = EncryptWith(m_dir / "in", m_dir / "out", path, "", replace);
        ASSERT_TRUE(result.ok()) << result.message;
        const Decrypted back = DecryptWithOpenSsl(m_dir / "out", big);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes, "many names");
    }
}

// A pipe that a thread fills in small pieces, named as a shell's "<(cat r.cer)" is.
class PiecewisePipe {
public:
    PiecewisePipe(std::string bytes, std::size_t piece)
    {
        int ends[2];
        if (pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        m_read.reset(ends[0]);
        // The thread owns its copy of the bytes and the write end, so it depends on neither the
        // constructor's arguments nor the members.
        m_writer = std::thread([bytes = std::move(bytes), piece, fd = ends[1]] {
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                // The last piece may be shorter: 200 bytes in pieces of 97 go out as 97, 97 and 6.
                const std::size_t n = std::min(piece, bytes.size() - at);
                if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) {
                    break;
                }
                // Give the reader a chance to see each piece on its own.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // Closing the write end is what tells the reader that the certificate is complete; it
            // would wait for more otherwise.
            close(fd);
        });
    }
    // Waits for the writer, so the bytes must have been read or fit in the pipe's buffer. The read
    // end closes only after this.
    ~PiecewisePipe() { m_writer.join(); }
    // Valid only while this object lives, since the number is that of its open read end.
    std::string path() const { return "/dev/fd/" + std::to_string(m_read.get()); }

private:
    UniqueFd m_read;
    std::thread m_writer;
};

TEST_F(EngineTest, CertificateThroughAPipeArrivingInPieces)
{
    struct Row {
        const char* name;
        std::string bytes;
    };
    const std::vector<Row> rows{
        {"Der", ReadFile(Recipient().der)},
        {"Pem", ReadFile(Recipient().pem)},
    };
    WriteFile(m_dir / "in", "piped");
    EncryptOptions replace;
    replace.replace = Replace::Always();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HangGuard guard(std::string("a piped certificate: ") + row.name);
        EncryptResult result;
        {
            // The inner block ends the pipe and its thread before the result is checked.
            const PiecewisePipe pipe(row.bytes, 97);
            result = EncryptWith(m_dir / "in", m_dir / "out", pipe.path(), "", replace);
        }
        ASSERT_TRUE(result.ok()) << result.message;
        const Decrypted back = DecryptWithOpenSsl(m_dir / "out", Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.bytes, "piped");
    }
}

} // namespace
} // namespace parcelock::test
