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

// Bytes of the source done so far, and the source's size. Called on the
// encrypting thread a few times a second at most, and once when all is done.
using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

struct EncryptOptions {
    ProgressCallback progress;
    // When this becomes true the call stops at the next chunk, leaves the
    // destination as it was and reports kCancelledMessage.
    const std::atomic<bool>* cancel = nullptr;
};

inline constexpr const char* kCancelledMessage = "Encryption cancelled.\n";

// Encrypts the whole of sourcePath for the certificate in certificatePath (or,
// when that is empty, the single "*.cer" file of discoveryDirectory) and
// replaces destinationPath with the message, atomically. Source and destination
// may name one file. Returns 1 on success with message empty; 0 on failure with
// message holding the one failure text, and the destination untouched.
int EncryptFileForRecipient(const std::string& sourcePath, const std::string& destinationPath,
                            const std::string& certificatePath, std::string& message,
                            const std::string& discoveryDirectory,
                            const EncryptOptions& options = {});

// Makes directory the current directory and opens the one "*.cer" entry there
// (letter case ignored). Returns an invalid fd with the reason when there is
// none, more than one, or it cannot be opened; reason is untouched otherwise.
UniqueFd FindRecipientCertificate(std::string& reason, const std::string& directory);

// The system's text for an error number (errno by default), without a line break.
void FormatSystemError(std::string& reason, int code);
void FormatSystemError(std::string& reason);

} // namespace parcelock
