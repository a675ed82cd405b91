#pragma once
// Shared helpers for the tests: temporary folders, files, shell commands and
// test certificates made with the openssl command.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace parcelock::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

// A small tmpfs mounted on a new folder, for a file system that fills up or
// refuses writes; detached when destroyed. False where mounting needs a root
// this process lacks; why() says so, for GTEST_SKIP.
class SmallTmpfs {
public:
    enum Access { ReadWrite, ReadOnly };
    SmallTmpfs(const std::string& folder, const std::string& size, Access access = ReadWrite);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    explicit operator bool() const { return m_why.empty(); }
    const std::string& why() const { return m_why; }

private:
    std::string m_folder;
    std::string m_why;
};

// Ends the whole test program with a failure when a test is still running
// after a generous while: a call that hangs is then reported as a failure
// instead of stalling the suite. It measures nothing.
class HangGuard {
public:
    explicit HangGuard(std::string what, int seconds = 60);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_watcher;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// Deterministic bytes of every value, 0 and line breaks included.
std::string PatternBytes(std::size_t size, unsigned seed = 1);
// Names in a folder, sorted.
std::vector<std::string> ListFolder(const fs::path& folder);

struct CommandResult {
    int status = -1;    // exit status, or 128 + signal
    std::string output; // stdout and stderr together
};
// Runs a command line through /bin/sh.
CommandResult RunShell(const std::string& command);
// Quotes a word for /bin/sh.
std::string ShellQuote(const std::string& word);

// A file checked in under tests/fixtures.
std::string FixturePath(const std::string& name);

// Making an RSA key takes a good part of a second, so the keys come from tests/fixtures: Rsa and
// Ec certificates share one key each; RsaOwnKey gives that certificate a key no other certificate
// of the process has, for a recipient that must not be able to decrypt another's file.
// Ec: the process's P-256 key. EcP384, EcP521 and EcSecp256k1 (a curve the
// engine refuses) are new keys; Ed25519 is neither RSA nor EC.
enum class KeyKind { Rsa, Ec, RsaOwnKey, EcP384, EcP521, EcSecp256k1, Ed25519 };

struct TestCertificate {
    std::string der; // the certificate, DER (what the engine reads)
    std::string pem; // the certificate, PEM
    std::string key; // the private key, PEM
};

// Makes a self-signed certificate in folder, files named after stem. subject is
// an openssl -subj text (UTF-8 allowed, '+' joins values of one RDN).
TestCertificate MakeCertificate(const fs::path& folder, const std::string& stem,
                                KeyKind kind = KeyKind::Rsa,
                                const std::string& subject = "/CN=Parcelock Test",
                                const std::string& extraOptions = "");

// Makes a certificate valid from notBefore to notAfter (seconds since the
// epoch, UTC), which openssl's command cannot choose, signed with its own key.
// subject and issuer are lists of "KEY=value" parts, e.g. {"O=Bank", "CN=Kari"};
// an empty issuer makes it self-issued.
TestCertificate MakeCertificateValidBetween(
    const fs::path& folder, const std::string& stem, std::int64_t notBefore, std::int64_t notAfter,
    const std::vector<std::string>& subject = {"CN=Parcelock Test"}, KeyKind kind = KeyKind::Rsa,
    const std::vector<std::string>& issuer = {});

// Makes a self-signed RSA certificate whose key's AlgorithmIdentifier is
// rsaEncryption with no parameters at all, not the NULL that RFC 3279 asks
// for. OpenSSL reads such certificates.
TestCertificate MakeCertificateWithBareRsaAlgorithm(const fs::path& folder,
                                                    const std::string& stem);

// Decrypts an encrypted file with `openssl cms` for the recipient; empty
// optional-like result: ok false and the command's output in error.
struct Decrypted {
    bool ok = false;
    std::string bytes;
    std::string error;
};
Decrypted DecryptWithOpenSsl(const std::string& encryptedPath, const TestCertificate& recipient);
// Decrypts in this process with libcrypto's CMS_decrypt: the same reader as `openssl cms`,
// without a process of its own, for the tests that decrypt many files.
Decrypted DecryptInProcess(const std::string& encryptedPath, const TestCertificate& recipient);
// Whether the file is canonical DER, as far as libcrypto's CMS decoder can
// tell: decoded and encoded again (definite lengths, shortest forms, SET OF
// sorted), it gives the same bytes. For small files: it is read whole.
bool ReencodesToItself(const std::string& encryptedPath);
// Decrypts with NSS's cmsutil, which checks the recipient's issuer bytes.
Decrypted DecryptWithNss(const std::string& encryptedPath, const TestCertificate& recipient);
// Decrypts with gpgsm: one keyring and one agent for the whole test process, each recipient
// imported on first use.
Decrypted DecryptWithGpgsm(const std::string& encryptedPath, const TestCertificate& recipient);
// Whether this build has the Bouncy Castle reader (Debian's libbcpkix-java and a JDK).
bool BouncyCastleInstalled();
// Decrypts each file with Bouncy Castle, one Java process for them all (its start takes a
// second); each result in the order given. Without the reader every result says so.
std::vector<Decrypted> DecryptWithBouncyCastle(const std::vector<std::string>& encryptedPaths,
                                               const TestCertificate& recipient);

} // namespace parcelock::test
