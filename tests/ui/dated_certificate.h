#pragma once
// Certificates with chosen dates and issuer, for the states the window shows.

#include "tests/support/test_support.h"

#include <cstdint>
#include <string>

namespace parcelock::test {

// Seconds since the epoch of a day at noon UTC: the same local day in every
// time zone from UTC-11 to UTC+11.
std::int64_t NoonUtc(int year, int month, int day);

// Makes a certificate for `subject` (an openssl -subj text) whose issuer's
// common name is `issuerCommonName` and whose validity runs from notBefore to
// notAfter, signed with its own key. Files as MakeCertificate names them.
TestCertificate MakeDatedCertificate(const fs::path& folder, const std::string& stem,
                                     const std::string& subject,
                                     const std::string& issuerCommonName, std::int64_t notBefore,
                                     std::int64_t notAfter, KeyKind kind = KeyKind::Rsa);

} // namespace parcelock::test
