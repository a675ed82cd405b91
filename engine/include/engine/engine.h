#pragma once
// The encryption engine. Two calls: LoadRecipient reads and checks a recipient
// certificate once; Encrypt streams one file into a DER-encoded PKCS #7
// enveloped-data message for that recipient (authenticated-enveloped-data for
// AES-256-GCM) and commits it atomically.
// Outcomes are a typed Status plus the exact English message text.
// No library (OpenSSL, libgcrypt) type appears here.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "base/certificate_identity.h"
#include "base/file_id.h"

namespace parcelock {

// One value per kind of outcome. Callers decide by this, never by the text.
enum class Status {
    Ok,
    Cancelled,
    // The recipient certificate.
    StartFolderUnreadable, // discovery's folder cannot be opened or listed
    CertificateNotFound,   // discovery found no "*.cer", or the named file does not exist
    CertificateSeveral,    // discovery found more than one "*.cer"
    CertificateUnreadable, // cannot be opened or read (permission, a device, too long)
    CertificateInvalid,    // read, but not a certificate
    CertificateNotRsa,     // a key neither RSA nor elliptic-curve
    // An elliptic-curve key on a curve other than P-256, P-384 and P-521.
    CertificateCurveUnsupported,
    // Its keyUsage extension is there and lacks the bit its key needs
    // (keyEncipherment for RSA, keyAgreement for EC): the issuer said the
    // key may not be used to encrypt.
    CertificateNotForEncryption,
    // The source.
    SourceNotFound,   // no such file
    SourceUnreadable, // cannot be opened or read (permission, not a regular file, I/O)
    SourceChanged,    // changed (size, or rewritten in place) while it was read
    SameFile,         // source and target are one file (device and inode)
    // The target.
    TargetFolderMissing, // the target's folder does not exist
    TargetAccessDenied,  // no right to create or replace in the target's folder
    TargetNotRegular,    // the target is a folder, a device or a FIFO
    TargetExists,        // the name was taken and replacing was not allowed
    TargetChanged,       // the file agreed to be replaced was swapped for another meanwhile
    DiskFull,            // ENOSPC or EDQUOT while writing
    WriteFailed,         // any other failure writing or committing the target
    // Everything else.
    OutOfMemory,
    CipherUnavailable, // the content cipher cannot be had from the library
    EncryptFailed,     // the library failed to encrypt (key transport, content, randomness)
    Internal,          // an unexpected exception; message carries its text
};

// A stable lower-case name for a status, for scripts and logs ("ok", "disk-full", ...).
const char* StatusName(Status status);

// The message of Status::Cancelled, for a caller that reports a stop itself
// (a batch says it once for all its files).
inline constexpr const char* kCancelledMessage = "Encryption cancelled.\n";

// The outcome of either call. message is empty for Ok, else the exact English
// text of the failure (it ends with a line break, as the log expects).
struct Result {
    Status status = Status::Ok;
    std::string message;
    int systemError = 0; // the errno behind the failure, when there was one
    bool ok() const { return status == Status::Ok; }
};

// RSA keys shorter than this are weak (NIST SP 800-131A).
inline constexpr int kShortestGoodKeyBits = 2048;

// The kind of a certificate's public key.
enum class KeyType {
    Other, // neither: refused
    Rsa,   // RSA key transport
    Ec,    // elliptic-curve key agreement (ECDH, RFC 5753)
};

// Where the recipient certificate comes from: a named file, or (when
// certificatePath is empty) the single "*.cer" file of discoveryDirectory.
struct RecipientSource {
    std::string certificatePath;
    std::string discoveryDirectory;
    // false: anything but a regular file is refused unread
    // (CertificateUnreadable, "Not a regular file"), for a caller that must never wait
    // on a pipe (the window). true also reads a pipe (`--cert <(...)`).
    bool acceptPipe = true;
};

// What the engine's loader reads of a certificate, as plain data. A Recipient is made from it;
// a test makes one by hand the same way (it then describes a certificate but never encrypts).
struct RecipientFacts {
    std::string path;           // the file read (absolute for discovery)
    bool fromDiscovery = false; // true when no file was named
    std::string subject;        // the common name, else the organisation, else the whole name
    std::string issuer;         // the same for the issuer
    std::string serialHex;      // the serial number, upper-case hex
    std::int64_t notBefore = 0; // validity, seconds since the epoch (UTC)
    std::int64_t notAfter = 0;
    KeyType keyType = KeyType::Other;
    int keyBits = 0;               // the RSA modulus or the curve's size; 0 when neither
    std::string curve;             // "P-256", "P-384", "P-521", another curve's name; empty for RSA
    int certificatesInFile = 0;    // a PEM file may hold several; the first is used
    std::string fingerprintSha256; // lower-case hex of SHA-256 over the certificate's DER
};

// A certificate read, decoded and checked once; shared by any number of runs
// and threads. What the window and the command line show of it is plain data,
// read only: only the engine's loader describes a certificate it decoded.
class Recipient {
public:
    Recipient();
    explicit Recipient(const RecipientFacts& facts);
    ~Recipient();
    Recipient(const Recipient&);
    Recipient& operator=(const Recipient&);
    Recipient(Recipient&&) noexcept;
    Recipient& operator=(Recipient&&) noexcept;

    bool usable() const; // a certificate that Encrypt accepts
    // An RSA key shorter than kShortestGoodKeyBits: it still encrypts, but
    // both programs say it is weak.
    bool weakKey() const
    {
        return m_keyType == KeyType::Rsa && m_keyBits > 0 && m_keyBits < kShortestGoodKeyBits;
    }

    // What identifies the certificate, as the known recipients file keeps it.
    const CertificateIdentity& identity() const { return m_identity; }
    const std::string& path() const { return m_path; }
    bool fromDiscovery() const { return m_fromDiscovery; }
    const std::string& subject() const { return m_identity.subject; }
    const std::string& issuer() const { return m_identity.issuer; }
    const std::string& serialHex() const { return m_identity.serialHex; }
    std::int64_t notBefore() const { return m_identity.notBefore; }
    std::int64_t notAfter() const { return m_identity.notAfter; }
    KeyType keyType() const { return m_keyType; }
    int keyBits() const { return m_keyBits; }
    const std::string& curve() const { return m_curve; }
    int certificatesInFile() const { return m_certificatesInFile; }
    const std::string& fingerprintSha256() const { return m_identity.fingerprint; }

private:
    friend struct RecipientAccess; // the engine's own access to the decoded certificate
    struct Decoded;
    std::string m_path;
    bool m_fromDiscovery = false;
    CertificateIdentity m_identity;
    KeyType m_keyType = KeyType::Other;
    int m_keyBits = 0;
    std::string m_curve;
    int m_certificatesInFile = 0;
    std::shared_ptr<const Decoded> m_decoded;
};

struct RecipientLoad {
    Result result;
    // Filled as far as the certificate could be read: a certificate that is
    // not fit for encryption is still described (CertificateNotRsa,
    // CertificateCurveUnsupported, CertificateNotForEncryption).
    Recipient recipient;
};

// Finds (named or by discovery), reads, decodes and checks the recipient
// certificate. Never throws. Never changes the working directory.
RecipientLoad LoadRecipient(const RecipientSource& source,
                            const std::atomic<bool>* cancel = nullptr);

// Distinct types so the two ends cannot be swapped.
struct SourceFile {
    std::string path;
};
struct TargetFile {
    std::string path;
};

// The content cipher (the message's contentEncryptionAlgorithm).
enum class ContentCipherKind {
    TripleDesCbc, // DES-EDE3-CBC, the default
    Aes256Cbc,    // AES-256-CBC, RFC 3565
    // AES-256-GCM (RFC 5084) in authenticated-enveloped-data (RFC 5083), which
    // fewer readers open than enveloped-data.
    Aes256Gcm,
};

// How an existing target is treated at commit. A replaced file's permission
// bits and (where the user may) group are kept.
class Replace {
public:
    enum class Kind {
        Never, // an existing target (there at the start, or taking the name meanwhile): TargetExists
        Always, // a regular file under the name is replaced
        Only,   // only the file agreed to; another one: TargetChanged
    };

    constexpr Replace() = default; // Never
    static constexpr Replace Never() { return Replace(); }
    static constexpr Replace Always() { return Replace(Kind::Always, {}); }
    // The caller holds the agreed file open (AgreedTarget) from the moment it
    // was agreed to until the call returns: exfat-fuse and fusefat give a file
    // that no one holds open a new inode number.
    static constexpr Replace Only(FileId agreed) { return Replace(Kind::Only, agreed); }

    constexpr Kind kind() const { return m_kind; }
    // The file agreed to; {} unless Only.
    constexpr const FileId& agreed() const { return m_agreed; }

private:
    constexpr Replace(Kind kind, FileId agreed) : m_kind(kind), m_agreed(agreed) {}

    Kind m_kind = Kind::Never;
    FileId m_agreed;
};

// How the content key is sent to the recipient (keyEncryptionAlgorithm).
enum class KeyTransport {
    RsaPkcs1v15, // RSAES-PKCS1-v1_5, named rsaEncryption (RFC 3370): the default
    RsaOaep,     // RSAES-OAEP with SHA-256, MGF1 with SHA-256 and an empty label (RFC 4055)
};

// Whether a run may take a second processor core. With one, and a content
// cipher faster than hashing and writing (AES), the target's SHA-256 and its
// writes run on a thread of their own beside the cipher; Triple DES, slower
// than both together, always runs on one thread.
enum class SecondCore {
    Decide, // take one when the machine has two cores or more (a single run)
    Use,    // the caller has a core to spare (a batch with fewer jobs than cores)
    Leave,  // the caller fills the cores itself (a batch with a job per core)
};

// Bytes of the source done so far, and the source's size. Called on the
// encrypting thread a few times a second at most, and once when all is done.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct EncryptOptions {
    ProgressCallback progress;
    // When this becomes true the call stops at the next chunk, leaves the
    // target as it was and returns Status::Cancelled.
    const std::atomic<bool>* cancel = nullptr;
    Replace replace;
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    KeyTransport keyTransport = KeyTransport::RsaPkcs1v15;
    SecondCore secondCore = SecondCore::Decide;
};

struct EncryptResult : Result {
    std::uint64_t sourceSize = 0;
    std::string targetSha256; // lower-case hex over the bytes written; set on success
};

// Encrypts the whole source for the recipient and commits the target
// atomically: after any failure, cancel, crash or kill the target's folder holds
// what it held before, or the complete new file. Never throws.
EncryptResult Encrypt(const SourceFile& source, const TargetFile& target,
                      const Recipient& recipient, const EncryptOptions& options = {});
// The same for several recipients: each gets the one content key, encrypted
// for its own certificate; any of them can open the file. Every recipient
// must be usable; none at all is CertificateInvalid.
EncryptResult Encrypt(const SourceFile& source, const TargetFile& target,
                      std::span<const Recipient> recipients, const EncryptOptions& options = {});

// LoadRecipient then Encrypt, for a caller with one file to do.
EncryptResult EncryptFileForRecipient(const SourceFile& source, const TargetFile& target,
                                      const RecipientSource& recipient,
                                      const EncryptOptions& options = {});
// The same for a recipient loaded before: its certificate is used as it was
// read, never read again. A load that failed fails the run with its reason,
// after a source that cannot be opened (the order of the one call above);
// the target is then never touched.
EncryptResult EncryptForLoad(const SourceFile& source, const TargetFile& target,
                             const RecipientLoad& load, const EncryptOptions& options = {});

} // namespace parcelock
