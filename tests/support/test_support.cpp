/*
 * Provides scratch folders and mounts, a watchdog, file and shell helpers, and certificates with
 * their private keys. MakeCertificate writes a key and lets the openssl command do the rest; the
 * other two makers build the certificate in memory, where its dates and algorithm fields can be
 * set, then sign and write it. Both ways begin with NewKey, which chooses between shared, unshared
 * and newly generated keys, and end with .cer, .pem and .key files under one stem. Steps tested by
 * Check or MustRun throw on failure, while RunShell returns a status and SmallTmpfs keeps a reason
 * for the caller to test.
 */
#include "tests/support/test_support.h"

#include "tests/support/library_owners.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace parcelock::test {

std::string FixturePath(const std::string& name)
{
    return (fs::path(PARCELOCK_TEST_FIXTURES) / name).string();
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the real
    // path is known after the call.
    std::string pattern = (fs::temp_directory_path() / "parcelock-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overloads keep the destructor from throwing. Owner rights come back first,
    // because a test may have taken them from the folder and its entries could then not be
    // removed; folders inside it are not changed.
    std::error_code ignored;
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_path, ignored);
}

SmallTmpfs::SmallTmpfs(const std::string& folder, const std::string& size, Access access)
    : m_folder(folder)
{
    fs::create_directory(folder);
    const unsigned long flags = access == ReadOnly ? MS_RDONLY : 0;
    // An empty m_why is what marks the mount as present, for operator bool and for the destructor,
    // so a failure has to leave text in it.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, ("size=" + size).c_str()) != 0) {
        m_why = std::string("mounting a tmpfs needs root (") + std::strerror(errno) + ")";
    }
}

SmallTmpfs::~SmallTmpfs()
{
    // Without a mount there is nothing to detach. MNT_DETACH works even while a file on the tmpfs
    // is open, where a plain unmount would report it busy. The folder itself stays.
    if (m_why.empty()) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}

// The thread starts while the object is still being built. That works because m_watcher is
// declared last, after the mutex, condition and flag it uses; moving it up in the class would
// break this.
HangGuard::HangGuard(std::string what, int seconds)
    : m_watcher([this, what = std::move(what), seconds] {
          std::unique_lock lock(m_mutex);
          // The predicate is tested before the first wait and after each wakeup, so a guard that
          // finished early returns at once and a spurious wakeup does not count as a timeout.
          if (!m_done.wait_for(lock, std::chrono::seconds(seconds),
                               [this] { return m_finished; })) {
              std::fprintf(stderr, "HANG: %s did not return; failing the test program\n",
                           what.c_str());
              std::fflush(stderr);
              // _Exit runs no destructors or exit handlers, which could themselves wait on the
              // hung call. Temporary folders therefore stay behind.
              std::_Exit(1);
          }
      })
{}

HangGuard::~HangGuard()
{
    {
        // Setting the flag under the mutex keeps the notification from falling between the
        // watcher's test and its sleep, which would cost the full timeout. The join must follow,
        // since destroying a joinable thread ends the program.
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_done.notify_all();
    m_watcher.join();
}

// A file that cannot be opened gives an empty string, the same as an empty file, and no exception.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PatternBytes(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // Unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each run. The top
    // byte is used because the low bits of such a generator repeat quickly. With seed 0 the state
    // goes from 1 to 1015568748, and the first byte is 60.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::vector<std::string> ListFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives entries in no fixed order; sorting lets tests compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'') {
            // Nothing can be escaped inside single quotes, so a quote closes the word, adds an
            // escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '',
            // which still counts as an argument.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

CommandResult RunShell(const std::string& command)
{
    CommandResult result;
    // The appended redirection applies to the last command of the line; earlier ones in a list
    // keep their own stderr. If popen fails, the status stays -1.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t n;
    // The pipe is read to its end before pclose, because a command with much output would block on
    // a full pipe while pclose waited for it.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        // This is for a signal that ends the shell itself, and follows the shell's own convention
        // for its commands: signal 9 gives 137 either way.
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

void MustRun(const std::string& command)
{
    const CommandResult run = RunShell(command);
    if (run.status != 0) {
        throw std::runtime_error(command + " failed: " + run.output);
    }
}

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("making a test certificate failed at ") + what);
    }
}

void AddNameParts(X509_NAME* name, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        // The split is at the first '=', so "CN=a=b" gives the value "a=b". A part without one
        // throws.
        const auto equals = part.find('=');
        Check(equals != std::string::npos, "name");
        const std::string value = part.substr(equals + 1);
        // The first -1 takes the length from the terminating zero; the second, with the 0, appends
        // the part as an RDN of its own, so the name keeps the order of the list.
        Check(X509_NAME_add_entry_by_txt(name, part.substr(0, equals).c_str(), MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(value.c_str()), -1,
                                         -1, 0) == 1,
              "name");
    }
}

} // namespace

namespace {

KeyPtr GenerateKey()
{
    // The key size is read as a variadic argument of type size_t, so a plain int here would have
    // the wrong type.
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048}));
    Check(key != nullptr, "key");
    return key;
}

// A key checked in under tests/fixtures (made by make_keys.sh there).
KeyPtr LoadKey(const std::string& name)
{
    const std::string path = FixturePath(name);
    const std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "r"));
    Check(file != nullptr, "opening a fixture key");
    KeyPtr key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    Check(key != nullptr, "reading a fixture key");
    return key;
}

// A key that no other certificate of this process has: the checked-in ones first, then new.
KeyPtr OwnKey()
{
    static std::mutex mutex;
    static int handedOut = 0;
    constexpr int kCheckedIn = 4;
    const std::lock_guard lock(mutex);
    // The first four calls load files 1 to 4 and the fifth generates a key. The count is shared by
    // the whole process, and the lock keeps two threads from getting the same file.
    if (handedOut < kCheckedIn) {
        ++handedOut;
        return LoadKey("own-rsa2048-" + std::to_string(handedOut) + ".key");
    }
    return GenerateKey();
}

KeyPtr SharedKey(KeyKind kind)
{
    static const KeyPtr rsa = LoadKey("rsa2048.key");
    static const KeyPtr ec = LoadKey("ec-p256.key");
    EVP_PKEY* shared = kind == KeyKind::Ec ? ec.get() : rsa.get();
    // The static pointers keep one reference for the life of the process, and the returned KeyPtr
    // releases one when it goes. Without the extra reference, the first caller to finish would
    // free the key for the others.
    Check(EVP_PKEY_up_ref(shared) == 1, "key reference");
    return KeyPtr(shared);
}

// A new key of a kind that no fixture holds.
KeyPtr GenerateKey(KeyKind kind)
{
    // Kinds not named here fall through to secp256k1. That includes Ed25519, for which the next
    // statement ignores the curve.
    const char* curve = kind == KeyKind::EcP384   ? "P-384"
                        : kind == KeyKind::EcP521 ? "P-521"
                                                  : "secp256k1";
    KeyPtr key(kind == KeyKind::Ed25519 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")
                                        : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
    Check(key != nullptr, "key");
    return key;
}

// The process's key of that kind, or a key of its own for the others.
KeyPtr NewKey(KeyKind kind)
{
    switch (kind) {
    case KeyKind::Rsa:
    case KeyKind::Ec:
        return SharedKey(kind);
    case KeyKind::RsaOwnKey:
        return OwnKey();
    default:
        return GenerateKey(kind);
    }
}

void WriteKey(EVP_PKEY* key, const std::string& path)
{
    // No cipher is given, so the key is written unencrypted and the openssl commands can read it
    // without a passphrase. The stream closes on return, which flushes the key before a command
    // opens the file.
    const std::unique_ptr<FILE, FileClose> keyFile(std::fopen(path.c_str(), "w"));
    Check(keyFile &&
              PEM_write_PrivateKey(keyFile.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key file");
}

// A certificate for key, valid from notBefore to notAfter, not yet signed.
CertificatePtr NewCertificate(EVP_PKEY* key, std::int64_t notBefore, std::int64_t notAfter,
                              const std::vector<std::string>& subject,
                              const std::vector<std::string>& issuer)
{
    CertificatePtr cert(X509_new());
    Check(cert != nullptr && X509_set_version(cert.get(), X509_VERSION_3) == 1, "version");
    // The serial follows from the start time: notBefore 0 gives 24301. Certificates with the same
    // notBefore share a serial, so their issuer names have to tell them apart.
    Check(ASN1_INTEGER_set_int64(X509_get_serialNumber(cert.get()), notBefore ^ 0x5EED) == 1,
          "serial");
    // The name getters return the certificate's own objects, so adding parts changes it in place
    // and there is nothing to set back or free.
    AddNameParts(X509_get_subject_name(cert.get()), subject);
    AddNameParts(X509_get_issuer_name(cert.get()), issuer.empty() ? subject : issuer);
    // ASN1_TIME_set chooses the encoding by year: UTCTime through 2049, GeneralizedTime after
    // that.
    Check(ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>(notBefore)) != nullptr,
          "notBefore");
    Check(ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>(notAfter)) != nullptr,
          "notAfter");
    Check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    return cert;
}

// Signs the certificate with key and writes it (DER and PEM) and the key.
TestCertificate SignAndWrite(X509* cert, EVP_PKEY* key, const fs::path& folder,
                             const std::string& stem)
{
    // Ed25519 signs without a separate digest.
    const EVP_MD* digest = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
    // The signature covers the fields as they are now, so changes to the certificate must come
    // before this call. X509_sign returns the signature's size, hence the test for more than 0.
    Check(X509_sign(cert, key, digest) > 0, "signature");
    TestCertificate out;
    out.der = (folder / (stem + ".cer")).string();
    out.pem = (folder / (stem + ".pem")).string();
    out.key = (folder / (stem + ".key")).string();
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    Check(length > 0, "DER");
    WriteFile(out.der,
              std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)));
    OPENSSL_free(der);
    {
        // The block closes the stream, so the PEM file is complete before the function goes on.
        const std::unique_ptr<FILE, FileClose> pem(std::fopen(out.pem.c_str(), "w"));
        Check(pem && PEM_write_X509(pem.get(), cert) == 1, "PEM");
    }
    WriteKey(key, out.key);
    return out;
}

} // namespace

TestCertificate MakeCertificate(const fs::path& folder, const std::string& stem, KeyKind kind,
                                const std::string& subject, const std::string& extraOptions)
{
    TestCertificate cert;
    cert.der = (folder / (stem + ".cer")).string();
    cert.pem = (folder / (stem + ".pem")).string();
    cert.key = (folder / (stem + ".key")).string();
    // The key file comes first because openssl req reads it instead of making a key.
    WriteKey(NewKey(kind).get(), cert.key);
    // extraOptions goes in unquoted so that it can carry several options; a caller has to quote
    // any value in it that the shell would split.
    MustRun("openssl req -x509 -utf8 -multivalue-rdn -nodes -days 30 -key " + ShellQuote(cert.key) +
            " -out " + ShellQuote(cert.pem) + " -subj " + ShellQuote(subject) + " " + extraOptions);
    // Converting the finished PEM keeps both files the same certificate; a second req run would
    // make a different one.
    MustRun("openssl x509 -in " + ShellQuote(cert.pem) + " -outform DER -out " +
            ShellQuote(cert.der));
    return cert;
}

TestCertificate MakeCertificateValidBetween(const fs::path& folder, const std::string& stem,
                                            std::int64_t notBefore, std::int64_t notAfter,
                                            const std::vector<std::string>& subject, KeyKind kind,
                                            const std::vector<std::string>& issuer)
{
    const KeyPtr key = NewKey(kind);
    const CertificatePtr cert = NewCertificate(key.get(), notBefore, notAfter, subject, issuer);
    return SignAndWrite(cert.get(), key.get(), folder, stem);
}

TestCertificate MakeCertificateWithBareRsaAlgorithm(const fs::path& folder, const std::string& stem)
{
    const KeyPtr key = NewKey(KeyKind::Rsa);
    const std::int64_t now = std::time(nullptr);
    const CertificatePtr cert =
        NewCertificate(key.get(), now - 3600, now + 30 * 86400, {"CN=Bare RSA Algorithm"}, {});
    // The same key bits under an AlgorithmIdentifier without parameters.
    X509_PUBKEY* publicKey = X509_get_X509_PUBKEY(cert.get());
    const unsigned char* bits = nullptr;
    int length = 0;
    Check(X509_PUBKEY_get0_param(nullptr, &bits, &length, nullptr, publicKey) == 1, "key bits");
    // bits points into publicKey, while the setter takes ownership of the buffer it gets and
    // releases the old one. A copy is needed, and after success it belongs to publicKey and is not
    // freed here.
    auto* copy =
        static_cast<unsigned char*>(OPENSSL_memdup(bits, static_cast<std::size_t>(length)));
    // V_ASN1_UNDEF leaves the parameters out altogether, where V_ASN1_NULL would write a NULL.
    Check(copy != nullptr && X509_PUBKEY_set0_param(publicKey, OBJ_nid2obj(NID_rsaEncryption),
                                                    V_ASN1_UNDEF, nullptr, copy, length) == 1,
          "bare algorithm");
    // Signing comes after the algorithm is replaced, since the signature covers the public key
    // field too.
    return SignAndWrite(cert.get(), key.get(), folder, stem);
}

} // namespace parcelock::test
