#include "certificate_reader.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "certificate_discovery.h"
#include "digest.h"
#include "test_points.h"
#include "key_agreement.h"
#include "file_io.h"
#include "messages.h"

namespace parcelock {

namespace {

// A certificate file is read whole, up to this size; a longer file is refused
// without being read further. Real certificates stay far below it.
constexpr std::size_t kCertificateLimit = std::size_t{1} << 20;
constexpr std::size_t kReadPiece = std::size_t{64} << 10;

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct OpenSslFree {
    void operator()(void* p) const { OPENSSL_free(p); }
};

// Decodes the DER certificate at the start of bytes; what follows it is ignored.
bool DecodeDer(OSSL_LIB_CTX* libraryContext, std::span<const std::uint8_t> bytes,
               RecipientCertificate& out, std::string& reason)
{
    ossl::X509Ptr certificate(X509_new_ex(libraryContext, nullptr));
    if (!certificate) {
        reason = ossl::TakeErrorText();
        return false;
    }
    const unsigned char* cursor = bytes.data();
    X509* decoded = certificate.get();
    if (d2i_X509(&decoded, &cursor, static_cast<long>(bytes.size())) == nullptr) {
        // d2i frees the object it was given when decoding fails.
        (void)certificate.release();
        reason = ossl::TakeErrorText();
        return false;
    }
    // The bytes d2i consumed are the certificate's own encoding: the recipient
    // fields are copied from them, never from a re-encoding.
    const auto consumed = static_cast<std::size_t>(cursor - bytes.data());
    out.encoding.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(consumed));
    if (!ExtractRecipientIdentity(out.encoding, out.identity)) {
        reason = FormatText(Text::UnsupportedCertificateEncoding);
        return false;
    }
    out.x509 = std::move(certificate);
    return true;
}

bool IsCertificateLabel(const char* name)
{
    return std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0;
}

// Decodes the first certificate of a PEM text and counts the certificates in it.
bool DecodePem(OSSL_LIB_CTX* libraryContext, std::span<const std::uint8_t> bytes,
               RecipientCertificate& out, std::string& reason)
{
    const std::unique_ptr<BIO, BioDeleter> bio(
        BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (!bio) {
        reason = ossl::TakeErrorText();
        return false;
    }
    der::Bytes first;
    int count = 0;
    while (true) {
        char* rawName = nullptr;
        char* rawHeader = nullptr;
        unsigned char* rawData = nullptr;
        long length = 0;
        if (PEM_read_bio(bio.get(), &rawName, &rawHeader, &rawData, &length) != 1) {
            break;
        }
        const std::unique_ptr<char, OpenSslFree> name(rawName);
        const std::unique_ptr<char, OpenSslFree> header(rawHeader);
        const std::unique_ptr<unsigned char, OpenSslFree> data(rawData);
        if (!IsCertificateLabel(name.get())) {
            continue;
        }
        if (++count == 1) {
            first.assign(data.get(), data.get() + length);
        }
    }
    if (count == 0) {
        reason = ossl::TakeErrorText();
        return false;
    }
    // The end of the text reads as an error; it is not one.
    ERR_clear_error();
    out.certificatesInFile = count;
    return DecodeDer(libraryContext, first, out, reason);
}

bool LooksLikePem(std::span<const std::uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("-----BEGIN ") != std::string_view::npos;
}

// The entry's text of the first attribute of this kind, as UTF-8.
std::string NameEntryText(const X509_NAME* name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return {};
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        ERR_clear_error();
        return {};
    }
    const std::unique_ptr<unsigned char, OpenSslFree> owner(utf8);
    return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
}

// The common name, else the organisation, else the whole name on one line.
std::string NameForDisplay(const X509_NAME* name)
{
    if (name == nullptr) {
        return {};
    }
    for (const int nid : {NID_commonName, NID_organizationName}) {
        std::string text = NameEntryText(name, nid);
        if (!text.empty()) {
            return text;
        }
    }
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        ERR_clear_error();
        return {};
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::int64_t EpochSeconds(const ASN1_TIME* time)
{
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        ERR_clear_error();
        return 0;
    }
    return static_cast<std::int64_t>(timegm(&parts));
}

// Reads until the end of the file, or until it is known to pass the limit: a
// pipe may deliver the certificate in pieces. False with errno on failure
// (EINTR when cancelled).
bool ReadWhole(int fd, std::vector<std::uint8_t>& bytes, const std::atomic<bool>* cancel)
{
    bytes.clear();
    while (bytes.size() <= kCertificateLimit) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kReadPiece);
        ssize_t n;
        do {
            n = read(fd, bytes.data() + used, kReadPiece);
        } while (n < 0 && RetryAfterInterrupt(cancel));
        if (n < 0) {
            return false;
        }
        bytes.resize(used + static_cast<std::size_t>(n));
        if (n == 0) {
            break;
        }
    }
    return true;
}

// The serial number's magnitude in upper-case hex, two digits a byte; a
// negative one (which some issuers wrongly write) gets a minus sign.
std::string SerialHex(const ASN1_INTEGER* serial)
{
    if (serial == nullptr) {
        return {};
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const unsigned char* data = ASN1_STRING_get0_data(serial);
    const int length = ASN1_STRING_length(serial);
    std::string hex = ASN1_STRING_type(serial) == V_ASN1_NEG_INTEGER ? "-" : "";
    for (int i = 0; i < length; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 0x0F];
    }
    return length > 0 ? hex : "00";
}

// The open failure of a certificate file: a missing file is not found, any
// other reason makes it unreadable; EINTR means the cancel came while it waited.
Result OpenFailure(const std::string& path, int error)
{
    if (error == EINTR) {
        return Failure(Status::Cancelled, Text::Cancelled);
    }
    const Status status =
        error == ENOENT ? Status::CertificateNotFound : Status::CertificateUnreadable;
    return Failure(status, Text::CertificateOpenFailed, {path, SystemText(error)}, error);
}

Result ReadFailure(const std::string& path, int error)
{
    if (error == EINTR) {
        return Failure(Status::Cancelled, Text::Cancelled);
    }
    return Failure(Status::CertificateUnreadable, Text::CertificateReadFailed,
                   {path, SystemText(error)}, error);
}

} // namespace

bool DecodeCertificate(OSSL_LIB_CTX* libraryContext, std::span<const std::uint8_t> bytes,
                       RecipientCertificate& out, std::string& reason)
{
    const bool der = !bytes.empty() && bytes.front() == der::kSequence;
    if (!der && LooksLikePem(bytes)) {
        return DecodePem(libraryContext, bytes, out, reason);
    }
    out.certificatesInFile = 1;
    return DecodeDer(libraryContext, bytes, out, reason);
}

Result OpenCertificateFile(const RecipientSource& source, CertificateFile& out,
                           const std::atomic<bool>* cancel)
{
    out.fromDiscovery = source.certificatePath.empty();
    if (!out.fromDiscovery) {
        out.path = source.certificatePath;
        out.file = OpenForReading(out.path, cancel);
        return out.file ? Result{} : OpenFailure(out.path, errno);
    }

    Discovery found = DiscoverCertificate(source.discoveryDirectory, cancel);
    out.path = found.path;
    out.file = std::move(found.file);
    switch (found.outcome) {
    case DiscoveryOutcome::Found:
        return {};
    case DiscoveryOutcome::None:
        return Failure(Status::CertificateNotFound, Text::CertificateNotChosen,
                       {FormatText(Text::NoCertificateFound)});
    case DiscoveryOutcome::Several:
        return Failure(Status::CertificateSeveral, Text::CertificateNotChosen,
                       {FormatText(Text::SeveralCertificatesFound)});
    case DiscoveryOutcome::Unopenable:
        return OpenFailure(found.path, found.error);
    case DiscoveryOutcome::NotRegular:
        return Failure(Status::CertificateUnreadable, Text::CertificateOpenFailed,
                       {found.path, FormatText(Text::NotARegularFile)});
    case DiscoveryOutcome::OpenToOthers:
        return Failure(
            Status::CertificateUnreadable, Text::CertificateOpenFailed,
            {found.path, found.whyFolder
                             ? FormatText(Text::FolderChangeableByOthers, {found.folder, found.why})
                             : FormatText(Text::ChangeableByOthers, {found.why})});
    case DiscoveryOutcome::FolderUnreadable:
        break;
    }
    // The search itself failed: the same form as a search that found nothing,
    // with the system's reason (the status still tells the folder apart).
    return Failure(Status::StartFolderUnreadable, Text::CertificateNotChosen,
                   {SystemText(found.error)}, found.error);
}

Result ReadCertificate(OSSL_LIB_CTX* libraryContext, CertificateFile& file, bool acceptPipe,
                       RecipientCertificate& out, const std::atomic<bool>* cancel)
{
    // A device could give bytes for ever or wait for a terminal; a pipe (a
    // shell's "<(cat r.cer)") ends when its writer does, but a caller that must
    // never wait refuses it too.
    struct stat info {};
    if (fstat(file.file.get(), &info) != 0) {
        return ReadFailure(file.path, errno);
    }
    if (!S_ISREG(info.st_mode) && !(acceptPipe && S_ISFIFO(info.st_mode))) {
        return Failure(Status::CertificateUnreadable, Text::CertificateImportFailed,
                       {FormatText(Text::NotARegularFile)});
    }

    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(file.file.get(), bytes, cancel)) {
        return ReadFailure(file.path, errno);
    }
    if (bytes.size() > kCertificateLimit) {
        return Failure(Status::CertificateUnreadable, Text::CertificateImportFailed,
                       {FormatText(Text::CertificateTooLong)});
    }

    test_point::Reach(test_point::afterCertificateRead);

    std::string reason;
    if (!DecodeCertificate(libraryContext, bytes, out, reason)) {
        return Failure(Status::CertificateInvalid, Text::CertificateImportFailed, {reason});
    }
    return {};
}

Result CheckRecipientKey(const RecipientCertificate& certificate)
{
    X509* x509 = certificate.x509.get();
    const KeyType kind = KeyTypeOf(X509_get0_pubkey(x509));
    if (kind == KeyType::Other) {
        ERR_clear_error();
        return Failure(Status::CertificateNotRsa, Text::CertificateNotRsa);
    }
    if (kind == KeyType::Ec) {
        const std::string curve = CurveOf(X509_get0_pubkey(x509));
        if (!AgreementCurveOf(curve)) {
            ERR_clear_error();
            return Failure(Status::CertificateCurveUnsupported, Text::CertificateCurveUnsupported,
                           {curve.empty() ? std::string("(unnamed)") : curve});
        }
    }
    // Without the extension any use is allowed. dataEncipherment alone is not
    // asked for: encryption certificates of some national schemes carry
    // keyEncipherment without it.
    const bool hasKeyUsage = (X509_get_extension_flags(x509) & EXFLAG_KUSAGE) != 0;
    const std::uint32_t needed = kind == KeyType::Rsa ? KU_KEY_ENCIPHERMENT : KU_KEY_AGREEMENT;
    if (hasKeyUsage && (X509_get_key_usage(x509) & needed) == 0) {
        ERR_clear_error();
        return Failure(Status::CertificateNotForEncryption,
                       kind == KeyType::Rsa ? Text::CertificateNotForEncryption
                                            : Text::CertificateNotForKeyAgreement);
    }
    return {};
}

void DescribeCertificate(const RecipientCertificate& certificate, RecipientFacts& recipient)
{
    X509* x509 = certificate.x509.get();
    recipient.subject = NameForDisplay(X509_get_subject_name(x509));
    recipient.issuer = NameForDisplay(X509_get_issuer_name(x509));
    recipient.serialHex = SerialHex(X509_get0_serialNumber(x509));
    recipient.notBefore = EpochSeconds(X509_get0_notBefore(x509));
    recipient.notAfter = EpochSeconds(X509_get0_notAfter(x509));
    recipient.certificatesInFile = certificate.certificatesInFile;
    recipient.fingerprintSha256 = Sha256Hex(certificate.encoding);
    EVP_PKEY* publicKey = X509_get0_pubkey(x509);
    recipient.keyType = KeyTypeOf(publicKey);
    recipient.keyBits = recipient.keyType != KeyType::Other ? EVP_PKEY_get_bits(publicKey) : 0;
    if (recipient.keyType == KeyType::Ec) {
        const std::string curve = CurveOf(publicKey);
        const AgreementCurve* known = AgreementCurveOf(curve);
        recipient.curve = known != nullptr ? known->name : curve;
    }
    ERR_clear_error();
}

} // namespace parcelock
