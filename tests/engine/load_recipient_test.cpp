// The loaded recipient: what the programs show of it, that a run with the same
// certificate always agrees with it, and that one load serves many runs.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <thread>

#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// Table-driven checks of what a certificate load reports, compared with fixed expectations, with
// real encryption runs and with the openssl command. One set of certificates is made for the suite
// and shared by its tests. The state test gives each row a folder of its own, lets the row put its
// files there, loads, then encrypts twice: once from the same certificate choice and once from the
// loaded recipient. The other tests compare serial, key size and fingerprint with openssl, and use
// one load from four threads at once.
constexpr std::int64_t k2001 = 978307200;
// These are seconds since 1970 at midnight UTC on 1 January: 978307200 + 365 * 86400 = 1009843200.
// The values for 2040, 2090 and 2100 lie above 2147483647, so a date cut to 32 signed bits on its
// way through the loader would fail the comparison.
constexpr std::int64_t k2002 = 1009843200;
constexpr std::int64_t k2020 = 1577836800;
constexpr std::int64_t k2040 = 2208988800;
constexpr std::int64_t k2090 = 3786912000;
constexpr std::int64_t k2100 = 4102444800;

// Certificates with chosen names and dates, made once for the suite.
struct Certificates {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // initialisers below write into this folder. It is also destroyed last.
    TempDir dir;
    // Holds both an organisation and a common name, and the rows expect the common name as
    // subject, so this certificate shows which of the two wins.
    TestCertificate current = MakeCertificateValidBetween(
        dir.path(), "current", k2020, k2040, {"C=NO", "O=Sparebanken Øst", "CN=Kari Nordmann"});
    TestCertificate second =
        MakeCertificateValidBetween(dir.path(), "second", k2020, k2040, {"CN=Second"});
    TestCertificate expired =
        MakeCertificateValidBetween(dir.path(), "expired", k2001, k2002, {"CN=Expired"});
    TestCertificate future =
        MakeCertificateValidBetween(dir.path(), "future", k2090, k2100, {"CN=Future"});
    TestCertificate organisationOnly =
        MakeCertificateValidBetween(dir.path(), "org", k2020, k2040, {"C=NO", "O=Blåbær AS"});
    // The key is Ed25519, so the certificate can be parsed and described but has no RSA key to
    // encrypt for.
    TestCertificate ec = MakeCertificateValidBetween(dir.path(), "ec", k2020, k2040,
                                                     {"O=Kurve", "CN=Elliptic"}, KeyKind::Ed25519);

    // Turns a reported subject back into the certificate whose key should open the output. The
    // Ed25519 certificate is not in the list, because the lookup is made only after a successful
    // run. An unknown subject falls back to the current certificate.
    const TestCertificate* BySubject(const std::string& subject) const
    {
        for (const auto& [name, cert] :
             {std::pair{"Kari Nordmann", &current}, std::pair{"Second", &second},
              std::pair{"Expired", &expired}, std::pair{"Future", &future},
              std::pair{"Blåbær AS", &organisationOnly}}) {
            if (subject == name) {
                return cert;
            }
        }
        return &current;
    }
};

// Rows that name a file still pass a folder. In the first row that folder is empty, so a loader
// that searched it instead of using the named file would report that nothing was found.
struct Where {
    std::string certificate; // named file, or empty for discovery
    std::string directory;   // discovery folder
};

// The defaults describe a recipient about which nothing is known: no names, zero dates and no
// certificates in the file.
struct Expected {
    Status status;
    std::string message; // exact, or a prefix and suffix when ends with "..."
    std::string subject;
    std::string issuer;
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
    int count = 0;
};

// The test calls setUp first, since it creates the files, and then passes the same folder text to
// the other two functions, so expected messages and paths can be built from it.
struct Row {
    const char* name;
    std::function<Where(const std::string& d, const Certificates& c)> setUp;
    std::function<Expected(const std::string& d)> expected;
    // The file the description should name; empty when none.
    std::function<std::string(const std::string& d, const Certificates& c)> path;
};

// The text between prefix and suffix is left open: rows that use them end their expected message
// in "..." and ExpectMessage checks only the two ends.
const std::string kImportPrefix = "Error in CertCreateCertificateContext. ";
const std::string kImportSuffix = ". Could not import certificate.\n";

// The count is of certificates in the file, not of those used, so it is 2 for the PEM file that
// holds two.
Expected Usable(const std::string& subject, const std::string& issuer, std::int64_t from,
                std::int64_t to, int count = 1)
{
    return {Status::Ok, "", subject, issuer, from, to, count};
}

// Leaves every descriptive field empty or zero, which is also a check: a load that fails this way
// must not report leftovers of a certificate.
Expected Problem(Status status, std::string message)
{
    return {status, std::move(message), "", "", 0, 0, 0};
}

// The folder text d ends in a slash, so rows append file names directly. Each lambda gets d and
// the certificates as arguments instead of capturing them, because the table is built before any
// row's folder exists.
std::vector<Row> Rows()
{
    return {
        {"Der",
         [](const std::string& d, const Certificates& c) {
             return Where{c.current.der, d};
         },
         [](const std::string&) { return Usable("Kari Nordmann", "Kari Nordmann", k2020, k2040); },
         [](const std::string&, const Certificates& c) { return c.current.der; }},
        {"Pem",
         [](const std::string& d, const Certificates& c) {
             return Where{c.current.pem, d};
         },
         [](const std::string&) { return Usable("Kari Nordmann", "Kari Nordmann", k2020, k2040); },
         [](const std::string&, const Certificates& c) { return c.current.pem; }},
        {"PemWithTwoCertificatesTakesTheFirst",
         [](const std::string& d, const Certificates& c) {
             // The second certificate is put first, so a loader that took the last one would
             // report the wrong subject. The leading text checks that anything before the first
             // PEM block is skipped.
             WriteFile(d + "two.pem",
                       "leading text\n" + ReadFile(c.second.pem) + ReadFile(c.current.pem));
             return Where{d + "two.pem", d};
         },
         [](const std::string&) { return Usable("Second", "Second", k2020, k2040, 2); },
         [](const std::string& d, const Certificates&) { return d + "two.pem"; }},
        {"ExpiredIsStillUsable",
         [](const std::string& d, const Certificates& c) {
             // Validity dates are reported but do not decide usability: this certificate ended in
             // 2002 and the row still expects an Ok status.
             return Where{c.expired.der, d};
         },
         [](const std::string&) { return Usable("Expired", "Expired", k2001, k2002); },
         [](const std::string&, const Certificates& c) { return c.expired.der; }},
        {"NotYetValidIsStillUsable",
         [](const std::string& d, const Certificates& c) {
             return Where{c.future.der, d};
         },
         [](const std::string&) { return Usable("Future", "Future", k2090, k2100); },
         [](const std::string&, const Certificates& c) { return c.future.der; }},
        {"OrganisationWhenNoCommonName",
         [](const std::string& d, const Certificates& c) {
             return Where{c.organisationOnly.der, d};
         },
         [](const std::string&) { return Usable("Blåbær AS", "Blåbær AS", k2020, k2040); },
         [](const std::string&, const Certificates& c) { return c.organisationOnly.der; }},
        {"DiscoveredInTheFolder",
         [](const std::string& d, const Certificates& c) {
             // Covers two things at once: discovery accepts the extension in capitals, and the
             // content may be PEM although the name ends in CER.
             fs::copy_file(c.current.pem, d + "Bank.CER");
             return Where{"", d};
         },
         [](const std::string&) { return Usable("Kari Nordmann", "Kari Nordmann", k2020, k2040); },
         [](const std::string& d, const Certificates&) { return d + "Bank.CER"; }},
        {"NoneFound",
         [](const std::string& d, const Certificates&) {
             return Where{"", d};
         },
         [](const std::string&) {
             return Problem(Status::CertificateNotFound,
                            "Error opening certificate file. No certificate found in working "
                            "directory.\n");
         },
         [](const std::string&, const Certificates&) { return std::string(); }},
        {"SeveralFound",
         [](const std::string& d, const Certificates& c) {
             // Both files are valid certificates, so the refusal can come only from there being
             // two. No path is expected, as neither was chosen.
             fs::copy_file(c.current.der, d + "a.cer");
             fs::copy_file(c.second.der, d + "b.cer");
             return Where{"", d};
         },
         [](const std::string&) {
             return Problem(Status::CertificateSeveral,
                            "Error opening certificate file. Multiple certificates found in "
                            "working directory.\n");
         },
         [](const std::string&, const Certificates&) { return std::string(); }},
        {"NamedFileMissing",
         [](const std::string& d, const Certificates&) {
             return Where{d + "gone.cer", d};
         },
         [](const std::string& d) {
             return Problem(Status::CertificateNotFound,
                            "Error opening certificate file " + d +
                                "gone.cer. No such file or directory\n");
         },
         [](const std::string& d, const Certificates&) { return d + "gone.cer"; }},
        {"NamedFolder",
         [](const std::string& d, const Certificates&) {
             fs::create_directory(d + "dir.cer");
             return Where{d + "dir.cer", d};
         },
         [](const std::string& d) {
             return Problem(Status::CertificateUnreadable,
                            "Error opening certificate file " + d + "dir.cer. Is a directory\n");
         },
         [](const std::string& d, const Certificates&) { return d + "dir.cer"; }},
        {"ReadFails",
         [](const std::string& d, const Certificates&) {
             // On Linux this file opens normally, but reading from offset 0 fails with an
             // input/output error because nothing is mapped at that address. That reaches the read
             // error without a faulty disk.
             return Where{"/proc/self/mem", d};
         },
         [](const std::string&) {
             return Problem(Status::CertificateUnreadable,
                            "Error reading certificate file /proc/self/mem. Input/output error\n");
         },
         [](const std::string&, const Certificates&) { return std::string("/proc/self/mem"); }},
        {"Garbage",
         [](const std::string& d, const Certificates&) {
             WriteFile(d + "junk.cer", PatternBytes(3000));
             return Where{d + "junk.cer", d};
         },
         [](const std::string&) {
             return Problem(Status::CertificateInvalid, kImportPrefix + "...");
         },
         [](const std::string& d, const Certificates&) { return d + "junk.cer"; }},
        {"PemWithoutACertificate",
         [](const std::string& d, const Certificates& c) {
             // Well-formed PEM, but the block is a private key, so decoding the PEM is not enough
             // for the load to succeed.
             WriteFile(d + "key.pem", ReadFile(c.current.key));
             return Where{d + "key.pem", d};
         },
         [](const std::string&) {
             return Problem(Status::CertificateInvalid, kImportPrefix + "...");
         },
         [](const std::string& d, const Certificates&) { return d + "key.pem"; }},
        {"EcKey",
         [](const std::string& d, const Certificates& c) {
             return Where{c.ec.der, d};
         },
         [](const std::string&) {
             // The one failing row that still expects a description: the certificate was parsed,
             // and only its key type rules it out. The fields Problem leaves empty are therefore
             // filled in here.
             Expected e = Problem(Status::CertificateNotRsa,
                                  "Error in CryptEncryptMessage. The certificate's public key is "
                                  "not an RSA key. Could not get size of the encrypted blob.\n");
             e.subject = "Elliptic";
             e.issuer = "Elliptic";
             e.notBefore = k2020;
             e.notAfter = k2040;
             e.count = 1;
             return e;
         },
         [](const std::string&, const Certificates& c) { return c.ec.der; }},
    };
}

class LoadRecipientTest : public EngineTest {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base class's one of the same name, so the shared set-up there
        // runs only if it is called explicitly.
        EngineTest::SetUpTestSuite();
        // GoogleTest calls this again when the tests are repeated in one process; the check keeps
        // the certificates already made.
        if (!s_certificates) {
            s_certificates = std::make_unique<Certificates>();
        }
    }
    static std::unique_ptr<Certificates> s_certificates;
};
std::unique_ptr<Certificates> LoadRecipientTest::s_certificates;

// An expected text ending in "..." is split into its prefix and compared at both ends; any other
// text must match exactly. A failed ASSERT here leaves only this helper, so the caller goes on
// with its other checks.
void ExpectMessage(const std::string& actual, const std::string& expected)
{
    const std::string ellipsis = "...";
    // The size test must come first: successful rows expect an empty message, for which the
    // subtraction would wrap round and compare would throw.
    if (expected.size() >= ellipsis.size() &&
        expected.compare(expected.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
        const std::string prefix = expected.substr(0, expected.size() - ellipsis.size());
        // Strictly greater, so some detail must stand between the two ends: with a prefix of 39
        // characters and a suffix of 32, the message needs at least 72. It also keeps the substr
        // calls below in range.
        ASSERT_GT(actual.size(), prefix.size() + kImportSuffix.size()) << actual;
        EXPECT_EQ(actual.substr(0, prefix.size()), prefix);
        EXPECT_EQ(actual.substr(actual.size() - kImportSuffix.size()), kImportSuffix);
    } else {
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(LoadRecipientTest, EachStateAndTheRunAgrees)
{
    const Certificates& c = *s_certificates;
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        TempDir dir;
        // The canonical form has no symbolic links, so paths can be compared as plain text even
        // where the temporary folder is reached through one.
        const std::string d = fs::canonical(dir.path()).string() + "/";
        const Where where = row.setUp(d, c);
        const Expected expected = row.expected(d);

        const RecipientLoad load = LoadRecipient({where.certificate, where.directory});
        // Written with its namespace because plain Recipient in these tests is the function that
        // returns the suite's own certificate.
        const parcelock::Recipient& info = load.recipient;
        EXPECT_EQ(load.result.status, expected.status) << StatusName(load.result.status);
        ExpectMessage(load.result.message, expected.message);
        EXPECT_EQ(info.usable(), expected.status == Status::Ok);
        EXPECT_EQ(info.path(), row.path(d, c));
        EXPECT_EQ(info.fromDiscovery(), where.certificate.empty());
        EXPECT_EQ(info.subject(), expected.subject);
        EXPECT_EQ(info.issuer(), expected.issuer);
        EXPECT_EQ(info.notBefore(), expected.notBefore);
        EXPECT_EQ(info.notAfter(), expected.notAfter);
        EXPECT_EQ(info.certificatesInFile(), expected.count);

        // A run with the same certificate succeeds exactly when the load does,
        // and fails with the same status and message.
        const fs::path source = m_dir.path() / "in";
        WriteFile(source.string(), "plain");
        const EncryptResult ran = EncryptWith(source.string(), (m_dir.path() / "out").string(),
                                              where.certificate, where.directory);
        EXPECT_EQ(ran.status, load.result.status);
        EXPECT_EQ(ran.message, load.result.message);
        // And so does a run with the loaded recipient itself.
        const EncryptResult reused = Encrypt(SourceFile{source.string()},
                                             TargetFile{(m_dir.path() / "again").string()}, info);
        EXPECT_EQ(reused.ok(), load.result.ok()) << reused.message;
        if (ran.ok()) {
            // Encrypted for the certificate described: the first one of a PEM file.
            for (const char* name : {"out", "again"}) {
                // The key is chosen by the reported subject, so this ties the description to the
                // encryption: for the two-certificate PEM the file must open with the key of
                // "Second".
                const Decrypted back = DecryptWithOpenSsl((m_dir.path() / name).string(),
                                                          *c.BySubject(info.subject()));
                ASSERT_TRUE(back.ok) << back.error;
                EXPECT_EQ(back.bytes, "plain");
            }
        }
        // The source and target names are the same for every row, so outputs are cleared before
        // the next one. For a row that failed there may be nothing to remove, which fs::remove
        // reports by returning false, without an error.
        fs::remove(m_dir.path() / "out");
        fs::remove(m_dir.path() / "again");
    }
}

// What `openssl x509` prints for one option, after the "name=" it starts with.
std::string OpenSslField(const std::string& certificate, const std::string& option)
{
    const CommandResult run =
        RunShell("openssl x509 -noout -in " + ShellQuote(certificate) + " " + option);
    std::string out = run.output;
    // Cuts at the first equals sign: "serial=80FF01" gives "80FF01". Without one, find returns
    // npos, npos + 1 wraps to 0 and the whole output is kept, so an unexpected answer shows up in
    // the failed comparison.
    out = out.substr(out.find('=') + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// Brings openssl's fingerprint style to the loader's: "AB:0C" becomes "ab0c".
std::string WithoutColonsLowerCase(std::string text)
{
    std::string out;
    for (const char ch : text) {
        if (ch != ':') {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, and char may be signed.
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    }
    return out;
}

TEST_F(LoadRecipientTest, SerialKeySizeAndFingerprintAgreeWithOpenSsl)
{
    const Certificates& c = *s_certificates;
    // A larger key, and a serial whose first byte has its high bit set (DER
    // puts a zero byte before it that is not part of the number).
    TempDir dir;
    // Only the two file names are set, as this certificate is loaded and compared but nothing is
    // decrypted with it.
    TestCertificate rsa3072;
    rsa3072.pem = dir / "big.pem";
    rsa3072.der = dir / "big.cer";
    // The two commands are joined with &&, so a status of 0 means both the PEM file and its DER
    // copy were written.
    ASSERT_EQ(RunShell("openssl req -x509 -nodes -days 30 -set_serial 0x80ff01 -subj /CN=Big "
                       "-key " +
                       ShellQuote(FixturePath("rsa3072.key")) + " -out " + ShellQuote(rsa3072.pem) +
                       " && openssl x509 -in " + ShellQuote(rsa3072.pem) + " -outform DER -out " +
                       ShellQuote(rsa3072.der))
                  .status,
              0);
    // Confirms the premise before the loader is tested: DER stores this serial as 00 80 FF 01,
    // while openssl prints it without the padding byte. A loader that kept the padding would give
    // 0080FF01.
    ASSERT_EQ(OpenSslField(rsa3072.pem, "-serial"), "80FF01");
    struct KeyRow {
        const char* name;
        const TestCertificate* certificate;
        // Zero stands for a key that is not RSA, and the loop also takes it to mean that the
        // recipient is not usable.
        int keyBits;
    };
    for (const KeyRow& row :
         {KeyRow{"Rsa2048", &c.current, 2048}, KeyRow{"Rsa3072", &rsa3072, 3072},
          KeyRow{"EcHasNoRsaBits", &c.ec, 0}}) {
        SCOPED_TRACE(row.name);
        // Both encodings hold the same certificate, and the fingerprint is a hash of its DER
        // bytes, so loading either file must give identical values.
        for (const std::string& file : {row.certificate->der, row.certificate->pem}) {
            const RecipientLoad load = LoadRecipient({file, ""});
            const parcelock::Recipient& r = load.recipient;
            EXPECT_EQ(r.keyBits(), row.keyBits);
            EXPECT_EQ(r.usable(), row.keyBits > 0);
            EXPECT_EQ(r.serialHex(), OpenSslField(row.certificate->pem, "-serial"));
            EXPECT_EQ(r.fingerprintSha256(), WithoutColonsLowerCase(OpenSslField(
                                                 row.certificate->pem, "-fingerprint -sha256")));
            // A SHA-256 hash has 32 bytes, hence 64 hex digits. This also catches the case where
            // both sides of the comparison above are empty.
            EXPECT_EQ(r.fingerprintSha256().size(), 64u);
        }
    }
}

// One load serves many runs: a batch shares it between its worker threads.
TEST_F(LoadRecipientTest, OneLoadedRecipientServesSeveralThreadsAtOnce)
{
    const RecipientLoad load = LoadRecipient({Recipient().pem, ""});
    ASSERT_TRUE(load.result.ok()) << load.result.message;
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 3;
    std::vector<std::string> plain;
    for (int i = 0; i < kThreads * kFilesEach; ++i) {
        // Size and seed both depend on the index, giving lengths from 20000 to 20011, so output
        // swapped between threads cannot pass as correct.
        plain.push_back(
            PatternBytes(static_cast<std::size_t>(20000 + i), static_cast<unsigned>(i)));
        WriteFile(m_dir / ("in" + std::to_string(i)), plain.back());
    }
    // Sized in full before any thread starts. Each thread then writes only its own elements and
    // the vector does not grow, so no lock is needed.
    std::vector<EncryptResult> results(plain.size());
    {
        // The inner block matters: jthread joins in its destructor, so all threads have finished
        // at the closing brace, before the results are read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop changes it while threads
            // run. The rest is captured by reference and outlives the threads, which are joined
            // first.
            threads.emplace_back([&, t] {
                const parcelock::Recipient copy = load.recipient; // copies share the certificate
                // Gives each thread its own run of files: thread 1 takes 3 to 5 and thread 3 takes
                // 9 to 11. Even files use the thread's copy and odd ones the shared original, so
                // both ways of sharing are exercised together.
                for (int f = t * kFilesEach; f < (t + 1) * kFilesEach; ++f) {
                    const std::string name = std::to_string(f);
                    results[static_cast<std::size_t>(f)] = Encrypt(
                        SourceFile{m_dir / ("in" + name)}, TargetFile{m_dir / ("out" + name)},
                        f % 2 == 0 ? copy : load.recipient);
                }
            });
        }
    }
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(results[i].ok()) << results[i].message;
        const Decrypted back = DecryptWithOpenSsl(m_dir / ("out" + std::to_string(i)), Recipient());
        ASSERT_TRUE(back.ok) << back.error;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of some 20000
        // bytes each.
        EXPECT_TRUE(back.bytes == plain[i]);
    }
}

} // namespace
} // namespace parcelock::test
