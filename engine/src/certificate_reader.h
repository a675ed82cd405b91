#pragma once
// Reading the recipient certificate. An encryption and the description the
// window shows both go through these steps, so the two never disagree.

#include <openssl/types.h>

#include <atomic>
#include <span>
#include <string>

#include "base/unique_fd.h"
#include "der.h"
#include "engine/engine.h"
#include "envelope_format.h"
#include "openssl_util.h"

namespace parcelock {

// The certificate file a run reads: the one named, or the one discovery found.
struct CertificateFile {
    std::string path; // as named; for discovery the found file's full path
    bool fromDiscovery = false;
    UniqueFd file;
};

// A decoded certificate, DER or the first of a PEM file.
struct RecipientCertificate {
    der::Bytes encoding; // the certificate's own DER bytes, as signed
    ossl::X509Ptr x509;
    RecipientIdentity identity; // fields copied from encoding
    int certificatesInFile = 0;
};

// Decodes a certificate file's bytes: DER when they start as one (a
// sequence), else PEM when they hold a PEM block; anything else goes to the DER
// decoder for its reason. false with the reason for message 8.
bool DecodeCertificate(OSSL_LIB_CTX* libraryContext, std::span<const std::uint8_t> bytes,
                       RecipientCertificate& out, std::string& reason);

// Opens the named certificate file or, when certificatePath is empty, the one
// "*.cer" of discoveryDirectory. On failure message holds the run's message
// (kCancelledMessage when cancel was set while the open waited).
CertificateProblem OpenCertificateFile(const std::string& certificatePath,
                                       const std::string& discoveryDirectory, CertificateFile& out,
                                       std::string& message, const std::atomic<bool>* cancel);

// Reads the opened file and decodes its certificate. A regular file or a pipe
// is read to its end (a pipe without a writer reads as empty); anything else,
// a device above all, is refused unread. On failure message holds the run's
// message; kCancelledMessage when cancel was set while a read waited.
CertificateProblem ReadCertificate(OSSL_LIB_CTX* libraryContext, CertificateFile& file,
                                   RecipientCertificate& out, std::string& message,
                                   const std::atomic<bool>* cancel);

// Whether the certificate's key can receive the content key: RSA only.
CertificateProblem CheckRecipientKey(const RecipientCertificate& certificate, std::string& message);

// The subject, issuer and validity the window shows.
void DescribeCertificate(const RecipientCertificate& certificate, RecipientCertificateInfo& info);

} // namespace parcelock
