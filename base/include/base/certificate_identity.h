#pragma once
// What identifies a recipient certificate to a person and to the known recipients file: the
// engine describes a loaded certificate with it (Recipient::identity()), the trust library
// remembers it per source. Plain data, standard library only.

#include <cstdint>
#include <limits>
#include <string>

namespace parcelock {

// A moment not known: the last valid moment of a remembered entry that gives none ("-"), or the
// first valid moment of what older versions remembered.
inline constexpr std::int64_t kUnknownMoment = std::numeric_limits<std::int64_t>::min();

struct CertificateIdentity {
    std::string fingerprint;   // lower-case hex of SHA-256 over the DER
    std::string subject;       // the common name, else the organisation, else the whole name
    std::string issuer;        // the same for the issuer
    std::string serialHex;     // the serial number, upper-case hex
    std::int64_t notAfter = 0; // seconds since the epoch (UTC); kUnknownMoment when not known
    // The first valid moment, as notAfter; not known for what older versions remembered.
    std::int64_t notBefore = kUnknownMoment;
};

} // namespace parcelock
