#pragma once
// What is doubtful about a recipient certificate that still encrypts: dates
// it is not valid on, and an RSA key too short.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace parcelock::session {

enum class CertificateDoubt {
    Expired,     // now is after notAfter
    NotYetValid, // now is before notBefore
    WeakKey,     // an RSA key shorter than kShortestGoodKeyBits
};

struct CertificateWarning {
    CertificateDoubt doubt = CertificateDoubt::Expired;
    // One line (no line feed, no program name), "warning: the certificate ...".
    std::string text;
};

// The doubts about the certificate at time now (seconds since the epoch,
// UTC), dates first; none for a sound certificate.
std::vector<CertificateWarning> CertificateDoubts(const Recipient& recipient, std::int64_t now);
// Their lines alone.
std::vector<std::string> CertificateWarnings(const Recipient& recipient, std::int64_t now);
// True for a doubt that is about the dates: a run then needs a person's yes.
bool IsDateDoubt(CertificateDoubt doubt);

// The day of a time, UTC, as yyyy-mm-dd.
std::string IsoDate(std::int64_t time);

} // namespace parcelock::session
