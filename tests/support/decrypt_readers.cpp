// The readers that the tests decrypt the programs' output with: libcrypto in this process, and
// the programs of OpenSSL, NSS and GnuPG, and Bouncy Castle where it is installed.
#include "tests/support/test_support.h"

#include "tests/support/library_owners.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace parcelock::test {
namespace {

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};

KeyPtr ReadKeyFile(const std::string& path)
{
    // A file that cannot be opened gives a null key, as does one that libcrypto cannot parse.
    // Neither case throws, so the caller has to test the pointer.
    const std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    return KeyPtr(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertificatePtr ReadCertificateFile(const std::string& path)
{
    const std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    return CertificatePtr(file ? PEM_read_X509(file.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The library's queued errors, as `openssl` prints them.
std::string TakeOpenSslErrors()
{
    // Printing also empties this thread's error queue, so the text of one failed decryption does
    // not turn up again in the message of the next.
    const std::unique_ptr<BIO, BioFree> text(BIO_new(BIO_s_mem()));
    ERR_print_errors(text.get());
    char* data = nullptr;
    // data points into the BIO's own buffer, which has no terminating zero. The string is
    // therefore built from the length, and before text frees the buffer.
    const long length = BIO_get_mem_data(text.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

} // namespace

Decrypted DecryptInProcess(const std::string& encryptedPath, const TestCertificate& recipient)
{
    const std::string message = ReadFile(encryptedPath);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    // The decoder moves bytes past what it has read, so it gets a pointer of its own and message
    // stays as it was. Input that is not a CMS structure gives null.
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(message.size())));
    const KeyPtr key = ReadKeyFile(recipient.key);
    const CertificatePtr certificate = ReadCertificateFile(recipient.pem);
    const std::unique_ptr<BIO, BioFree> plain(BIO_new(BIO_s_mem()));
    Decrypted result;
    // The order matters: the tests for null come first, so CMS_decrypt runs with four usable
    // objects. A key or certificate that fails to load takes the same error path as a failed
    // decryption.
    if (!cms || !key || !certificate || !plain ||
        CMS_decrypt(cms.get(), key.get(), certificate.get(), nullptr, plain.get(), CMS_BINARY) !=
            1) {
        result.error = "CMS_decrypt failed: " + TakeOpenSslErrors();
        return result;
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(plain.get(), &data);
    result.ok = true;
    result.bytes.assign(data, static_cast<std::size_t>(length));
    return result;
}

// The comparison covers the whole file, so bytes after the end of the structure also give false:
// the decoder stops before them and the new encoding lacks them.
bool ReencodesToItself(const std::string& encryptedPath)
{
    const std::string message = ReadFile(encryptedPath);
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    const std::unique_ptr<CMS_ContentInfo, CmsFree> cms(
        d2i_CMS_ContentInfo(nullptr, &bytes, static_cast<long>(message.size())));
    if (!cms) {
        return false;
    }
    // Starting from null makes the encoder allocate the buffer, which is why OPENSSL_free releases
    // it below. On failure length is not positive and again is not read.
    unsigned char* again = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &again);
    const bool same = length > 0 && std::string(reinterpret_cast<const char*>(again),
                                                static_cast<std::size_t>(length)) == message;
    OPENSSL_free(again);
    return same;
}

Decrypted DecryptWithOpenSsl(const std::string& encryptedPath, const TestCertificate& recipient)
{
    // The plaintext goes beside the input under a suffix of this reader's own, so a file left by
    // another reader cannot be taken for its result.
    const std::string out = encryptedPath + ".openssl-plain";
    const CommandResult run =
        RunShell("openssl cms -decrypt -binary -inform DER -in " + ShellQuote(encryptedPath) +
                 " -recip " + ShellQuote(recipient.pem) + " -inkey " + ShellQuote(recipient.key) +
                 " -out " + ShellQuote(out));
    // The output file is read after exit status 0 alone, so partial plaintext from a failed run is
    // not returned. error holds the command's output even on success; ok is the field to test.
    Decrypted result{run.status == 0, run.status == 0 ? ReadFile(out) : "", run.output};
    std::remove(out.c_str());
    return result;
}

Decrypted DecryptWithNss(const std::string& encryptedPath, const TestCertificate& recipient)
{
    // The database belongs to the folder of the encrypted file and is reused by later calls there.
    // The import runs when it is created, so it holds the key of the first recipient used with
    // that folder.
    const fs::path db = fs::path(encryptedPath).parent_path() / "nssdb";
    const std::string dbArg = ShellQuote("sql:" + db.string());
    if (!fs::exists(db / "cert9.db")) {
        fs::create_directories(db);
        const std::string p12 = (db / "recipient.p12").string();
        // The database has to exist before pk12util can import into it. The key and certificate
        // travel together in a PKCS #12 file, whose password must be the same in the export and
        // the import.
        MustRun("certutil -N -d " + dbArg + " --empty-password");
        MustRun("openssl pkcs12 -export -in " + ShellQuote(recipient.pem) + " -inkey " +
                ShellQuote(recipient.key) + " -out " + ShellQuote(p12) +
                " -passout pass:test -name recipient");
        MustRun("pk12util -i " + ShellQuote(p12) + " -d " + dbArg + " -W test");
    }
    const std::string out = encryptedPath + ".nss-plain";
    const CommandResult run = RunShell("cmsutil -D -i " + ShellQuote(encryptedPath) + " -d " +
                                       dbArg + " -o " + ShellQuote(out));
    Decrypted result{run.status == 0, run.status == 0 ? ReadFile(out) : "", run.output};
    std::remove(out.c_str());
    return result;
}

namespace {

// The keyring that gpgsm decrypts with, one for the test process: its agent starts once and is
// ended when the process ends; the key is kept without a passphrase.
class GpgsmHome {
public:
    GpgsmHome()
    {
        // MustRun reads its pipe to the end, which an agent still holding stdout would keep open.
        // RunShell appends 2>&1 after this redirection, so stderr goes to /dev/null as well.
        std::string launch = Environment();
        launch += "gpgconf --launch gpg-agent </dev/null >/dev/null";
        MustRun(launch);
    }
    // RunShell reports failure by status, where MustRun would throw out of a destructor. The body
    // runs before m_dir is destroyed, so the agent is told to stop while its folder still exists.
    ~GpgsmHome() { RunShell(Environment() + "gpgconf --kill gpg-agent"); }
    GpgsmHome(const GpgsmHome&) = delete;
    GpgsmHome& operator=(const GpgsmHome&) = delete;

    std::string Environment() const
    {
        // The assignment reaches just the one command that directly follows it, so a second
        // command in the same line needs its own prefix.
        return "GNUPGHOME=" + ShellQuote(m_dir.path().string()) + " ";
    }
    std::string Gpgsm() const
    {
        return Environment() + "gpgsm --batch --pinentry-mode loopback --passphrase '' ";
    }

    // Imports the recipient's certificate and key unless this keyring has them already.
    void Import(const TestCertificate& recipient)
    {
        // The certificate's text is the key of the set, not its path: a new certificate written to
        // an old path is imported too.
        const std::string certificate = ReadFile(recipient.pem);
        if (m_imported.count(certificate) != 0) {
            return;
        }
        // gpgsm reads only the older PKCS #12 encryption, and now and then misreads a file of
        // it ("possibly bad passphrase"): a new file, with a new salt, reads.
        const std::string p12 = (m_dir.path() / "recipient.p12").string();
        // A fresh CommandResult has status -1, which lets the loop begin. It ends at the first
        // import that succeeds, or after eight.
        CommandResult imported;
        for (int attempt = 0; attempt < 8 && imported.status != 0; ++attempt) {
            MustRun("openssl pkcs12 -export -in " + ShellQuote(recipient.pem) + " -inkey " +
                    ShellQuote(recipient.key) + " -out " + ShellQuote(p12) +
                    " -passout pass: -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1");
            imported = RunShell(Gpgsm() + "--import " + ShellQuote(p12));
        }
        if (imported.status != 0) {
            throw std::runtime_error("gpgsm cannot import the test key: " + imported.output);
        }
        // Recorded after success, so a recipient whose import threw is tried again on the next
        // call.
        m_imported.insert(certificate);
    }

private:
    TempDir m_dir;
    std::set<std::string> m_imported; // the certificates, PEM
};

} // namespace

Decrypted DecryptWithGpgsm(const std::string& encryptedPath, const TestCertificate& recipient)
{
    static std::mutex mutex;
    // The lock is held until the plaintext has been read, so threads take turns with the keyring,
    // its set of imports and the one recipient.p12. home is built on the first call, so a run
    // without this reader starts no agent.
    const std::lock_guard lock(mutex);
    static GpgsmHome home;
    home.Import(recipient);
    const std::string out = encryptedPath + ".gpgsm-plain";
    const CommandResult run = RunShell(home.Gpgsm() + "--decrypt --output " + ShellQuote(out) +
                                       " " + ShellQuote(encryptedPath));
    Decrypted result{run.status == 0, run.status == 0 ? ReadFile(out) : "", run.output};
    std::remove(out.c_str());
    return result;
}

// The answer is fixed when the tests are compiled; nothing is looked up at run time.
bool BouncyCastleInstalled()
{
#ifdef PARCELOCK_TEST_BC_COMMAND
    return true;
#else
    return false;
#endif
}

std::vector<Decrypted> DecryptWithBouncyCastle(const std::vector<std::string>& encryptedPaths,
                                               const TestCertificate& recipient)
{
    // Sized at the start, so results[i] belongs to encryptedPaths[i] even if the process gives no
    // answers.
    std::vector<Decrypted> results(encryptedPaths.size());
#ifdef PARCELOCK_TEST_BC_COMMAND
    std::string command = std::string(PARCELOCK_TEST_BC_COMMAND) + " " + ShellQuote(recipient.key) +
                          " " + ShellQuote(recipient.pem);
    for (const std::string& path : encryptedPaths) {
        command += " " + ShellQuote(path);
    }
    const CommandResult run = RunShell(command + " 2>&1");
    // One answer line per file; anything else the Java process says goes with a missing one.
    const std::string prefix = "BcDecrypt: ";
    std::vector<std::string> answers;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        // Searching from position 0 with rfind matches the prefix at the start of the line alone.
        // "BcDecrypt: ok" leaves "ok".
        if (line.rfind(prefix, 0) == 0) {
            answers.push_back(line.substr(prefix.size()));
        }
    }
    for (std::size_t i = 0; i < encryptedPaths.size(); ++i) {
        const std::string out = encryptedPaths[i] + ".bc-plain";
        // Answers are matched to files by position. With three files and two answers, the third
        // result gets the error with the whole output.
        if (i >= answers.size()) {
            results[i].error = "no answer from Bouncy Castle: " + run.output;
        } else if (answers[i] != "ok") {
            results[i].error = answers[i];
        } else {
            results[i] = {true, ReadFile(out), ""};
        }
        std::remove(out.c_str());
    }
#else
    (void)recipient;
    for (Decrypted& result : results) {
        result.error = "this build has no Bouncy Castle reader";
    }
#endif
    return results;
}

} // namespace parcelock::test
