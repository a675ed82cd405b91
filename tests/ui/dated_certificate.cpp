#include "dated_certificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace parcelock::test {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Name = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;

Bio Open(const std::string& path, const char* mode)
{
    Bio bio(BIO_new_file(path.c_str(), mode));
    if (!bio)
        throw std::runtime_error("cannot open " + path);
    return bio;
}

void Check(bool ok, const char* what)
{
    if (!ok)
        throw std::runtime_error(what);
}

} // namespace

std::int64_t NoonUtc(int year, int month, int day)
{
    // Days from civil (proleptic Gregorian), after H. Hinnant.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = std::int64_t{era} * 146097 + doe - 719468;
    return days * 86400 + 12 * 3600;
}

TestCertificate MakeDatedCertificate(const fs::path& folder, const std::string& stem,
                                     const std::string& subject,
                                     const std::string& issuerCommonName,
                                     std::int64_t notBefore, std::int64_t notAfter, KeyKind kind)
{
    const TestCertificate made = MakeCertificate(folder, stem, kind, subject);
    Certificate cert(PEM_read_bio_X509(Open(made.pem, "r").get(), nullptr, nullptr, nullptr));
    Key key(PEM_read_bio_PrivateKey(Open(made.key, "r").get(), nullptr, nullptr, nullptr));
    Check(cert && key, "cannot read the made certificate");

    Name issuer(X509_NAME_new());
    Check(issuer && X509_NAME_add_entry_by_txt(
                        issuer.get(), "CN", MBSTRING_UTF8,
                        reinterpret_cast<const unsigned char*>(issuerCommonName.c_str()), -1,
                        -1, 0) == 1,
          "issuer name");
    Check(X509_set_issuer_name(cert.get(), issuer.get()) == 1, "set issuer");
    Check(ASN1_TIME_set(X509_getm_notBefore(cert.get()), static_cast<time_t>(notBefore)) !=
              nullptr,
          "notBefore");
    Check(ASN1_TIME_set(X509_getm_notAfter(cert.get()), static_cast<time_t>(notAfter)) !=
              nullptr,
          "notAfter");
    Check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    Check(PEM_write_bio_X509(Open(made.pem, "w").get(), cert.get()) == 1, "write PEM");
    Check(i2d_X509_bio(Open(made.der, "wb").get(), cert.get()) == 1, "write DER");
    return made;
}

} // namespace parcelock::test
