#pragma once
// The encryption engine: one call turns a whole file into a DER-encoded PKCS #7
// enveloped-data message (DES-EDE3-CBC content, RSA key transport) for one
// recipient certificate. Errors travel as a result flag plus one English message.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "base/unique_fd.h"

namespace parcelock {

// The content cipher (the message's contentEncryptionAlgorithm).
enum class ContentCipherKind {
    TripleDesCbc, // DES-EDE3-CBC, the default
    Aes256Cbc,    // AES-256-CBC, RFC 3565
};

// Bytes of the source done so far, and the source's size. Called on the
// encrypting thread a few times a second at most, and once when all is done.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct EncryptOptions {
    ProgressCallback progress;
    // When this becomes true the call stops at the next chunk, leaves the
    // destination as it was and reports kCancelledMessage.
    const std::atomic<bool>* cancel = nullptr;
    // With false an existing destination is never replaced: one there at the
    // start, or one that takes the name while the run works, ends the run
    // with kDestinationExistsMessage and that file untouched.
    bool replaceExisting = true;
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
};

inline constexpr const char* kCancelledMessage = "Encryption cancelled.\n";
// The failure message (result 0) when replaceExisting is false and the
// destination's name is taken; compare with it as with kCancelledMessage.
inline constexpr const char* kDestinationExistsMessage =
    "The destination file exists and was not replaced.\n";

// Encrypts the whole of sourcePath for the certificate in certificatePath (or,
// when that is empty, the single "*.cer" file of discoveryDirectory) and
// replaces destinationPath with the message, atomically. Source and destination
// may name one file. A destination that exists and is not a regular file (a
// folder, a device, a FIFO) is refused before any work. Returns 1 on success
// with message empty; 0 on failure with message holding the one failure text,
// and the destination untouched. After a crash or a kill at any moment the
// destination's folder holds what it held before, or the complete new file.
// Never throws: running out of memory becomes the memory message ("Error.
// ... Could not allocate memory ..."), any other exception the encryption
// failure message with the exception's text.
int EncryptFileForRecipient(const std::string& sourcePath, const std::string& destinationPath,
                            const std::string& certificatePath, std::string& message,
                            const std::string& discoveryDirectory,
                            const EncryptOptions& options = {});

// What the window shows of the recipient certificate that a run would use now.
enum class CertificateProblem {
    None,       // usable: an RSA certificate was read
    NotFound,   // discovery found no "*.cer" (or the named file does not exist)
    Several,    // discovery found more than one "*.cer"
    Unreadable, // cannot be opened or read, or is not a certificate
    NotRsa,     // a certificate whose key is not RSA
};

struct RecipientCertificateInfo {
    std::string path;           // the file read: the one named, or the one discovery found
    bool fromDiscovery = false; // true when no file was named
    // The common name, else the organisation, else the whole name (RFC 2253), UTF-8.
    std::string subject;
    std::string issuer;
    std::int64_t notBefore = 0; // validity, in seconds since the epoch (UTC)
    std::int64_t notAfter = 0;
    int certificatesInFile = 0; // a PEM file may hold several; the first is used
    CertificateProblem problem = CertificateProblem::None;
};

// Reads the recipient certificate exactly as EncryptFileForRecipient would
// (same discovery, same reading, same checks; discovery makes the folder the
// current directory, as a run does). Returns 1 with info filled in; 0 with
// info.problem set and message holding the text a run would give. A certificate
// that is not RSA is still described (subject, issuer, dates, count).
int DescribeRecipientCertificate(const std::string& certificatePath,
                                 const std::string& discoveryDirectory,
                                 RecipientCertificateInfo& info, std::string& message);

// Makes directory the current directory and opens the one "*.cer" entry there
// (letter case ignored). Returns an invalid fd with the reason when there is
// none, more than one, or it cannot be opened; reason is untouched otherwise.
UniqueFd FindRecipientCertificate(std::string& reason, const std::string& directory);

// The system's text for an error number (errno by default), without a line break.
void FormatSystemError(std::string& reason, int code);
void FormatSystemError(std::string& reason);

} // namespace parcelock
