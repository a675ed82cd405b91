#include "session/certificate_warnings.h"

#include "base/utc_time.h"

namespace parcelock::session {

std::string IsoDate(std::int64_t time)
{
    return UtcDay(time).value_or("?");
}

std::vector<CertificateWarning> CertificateDoubts(const Recipient& recipient, std::int64_t now)
{
    std::vector<CertificateWarning> warnings;
    const std::string certificate = "warning: the certificate " + recipient.path();
    if (now > recipient.notAfter()) {
        warnings.push_back({CertificateDoubt::Expired, certificate + " has expired (valid until " +
                                                           IsoDate(recipient.notAfter()) + ")"});
    } else if (now < recipient.notBefore()) {
        warnings.push_back(
            {CertificateDoubt::NotYetValid, certificate + " is not valid yet (valid from " +
                                                IsoDate(recipient.notBefore()) + ")"});
    }
    if (recipient.weakKey()) {
        warnings.push_back({CertificateDoubt::WeakKey,
                            certificate + " has a " + std::to_string(recipient.keyBits()) +
                                "-bit RSA key, shorter than " +
                                std::to_string(kShortestGoodKeyBits) + " bits"});
    }
    return warnings;
}

std::vector<std::string> CertificateWarnings(const Recipient& recipient, std::int64_t now)
{
    std::vector<std::string> lines;
    for (CertificateWarning& warning : CertificateDoubts(recipient, now)) {
        lines.push_back(std::move(warning.text));
    }
    return lines;
}

bool IsDateDoubt(CertificateDoubt doubt)
{
    return doubt == CertificateDoubt::Expired || doubt == CertificateDoubt::NotYetValid;
}

} // namespace parcelock::session
