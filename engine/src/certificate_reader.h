#pragma once
// Reading the recipient certificate: finding, reading, decoding and checking
// it, each step with its own failure.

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
    std::string path; // as named; for discovery the found file's absolute path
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
// decoder for its reason. false with the reason for the import failure text.
bool DecodeCertificate(OSSL_LIB_CTX* libraryContext, std::span<const std::uint8_t> bytes,
                       RecipientCertificate& out, std::string& reason);

// Opens the named certificate file or, when none is named, the one "*.cer" of
// the discovery folder. out.path is set as far as it is known, also on failure.
Result OpenCertificateFile(const RecipientSource& source, CertificateFile& out,
                           const std::atomic<bool>* cancel);

// Reads the opened file and decodes its certificate. A regular file is read to
// its end, and so is a pipe when acceptPipe is set (a pipe without a writer
// reads as empty); anything else, a device above all, is refused unread.
Result ReadCertificate(OSSL_LIB_CTX* libraryContext, CertificateFile& file, bool acceptPipe,
                       RecipientCertificate& out, const std::atomic<bool>* cancel);

// Whether the certificate's key can receive the content key: RSA only.
Result CheckRecipientKey(const RecipientCertificate& certificate);

// The fields of the certificate that the programs show.
void DescribeCertificate(const RecipientCertificate& certificate, RecipientFacts& recipient);

} // namespace parcelock
