// What parcelock-encrypt warns about a certificate that still encrypts: dates
// it is not valid on (given as yyyy-mm-dd) and an RSA key under 2048 bits.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/certificate_warnings.h"

namespace parcelock::session {
namespace {

using Lines = std::vector<std::string>;

TEST(IsoDate, IsTheDayInUtc)
{
    struct Case {
        std::int64_t time;
        const char* day;
    };
    // -1 must fall on the day before the epoch and not round towards zero. 951782400 and 951868799
    // are 86399 seconds apart, the first and last second of one leap day. The last value needs
    // more than 32 bits.
    for (const Case& c : {Case{0, "1970-01-01"}, Case{-1, "1969-12-31"},
                          Case{951782400, "2000-02-29"}, Case{951868799, "2000-02-29"},
                          Case{2000000000, "2033-05-18"}, Case{253402300799, "9999-12-31"}}) {
        EXPECT_EQ(IsoDate(c.time), c.day) << c.time;
    }
}

TEST(CertificateWarnings, OneLineForEachDoubt)
{
    constexpr std::int64_t kNow = 2000000000; // 2033-05-18 03:33:20 UTC
    constexpr std::int64_t kDay = 86400;
    struct Case {
        const char* name;
        std::int64_t notBefore;
        std::int64_t notAfter;
        int keyBits;
        Lines warnings;
        // Comes last with a default so that only the row about a curve has to name it.
        KeyType keyType = KeyType::Rsa;
    };
    const std::string certificate = "warning: the certificate /keys/bank.cer";
    // Both ends of the validity are included: notAfter equal to kNow gives no warning, one second
    // less does, though the day printed is still 2033-05-18. The key's limit lies between 2047 and
    // 2048 bits. With two doubts the date comes before the key. A size of 0 and an elliptic
    // curve's 256 bits give no warning, small as they are.
    const Case cases[] = {
        {"sound", kNow - kDay, kNow + kDay, 2048, {}},
        {"valid through its last second", kNow - kDay, kNow, 4096, {}},
        {"valid from this second", kNow, kNow + kDay, 2048, {}},
        {"expired",
         kNow - 30 * kDay,
         kNow - 1,
         2048,
         {certificate + " has expired (valid until 2033-05-18)"}},
        {"not yet valid",
         kNow + 1,
         kNow + 30 * kDay,
         3072,
         {certificate + " is not valid yet (valid from 2033-05-18)"}},
        {"short key",
         kNow - kDay,
         kNow + kDay,
         2047,
         {certificate + " has a 2047-bit RSA key, shorter than 2048 bits"}},
        {"expired with a short key",
         0,
         kNow - 2 * kDay,
         512,
         {certificate + " has expired (valid until 2033-05-16)",
          certificate + " has a 512-bit RSA key, shorter than 2048 bits"}},
        {"no RSA key to judge", kNow - kDay, kNow + kDay, 0, {}},
        {"a curve is no short modulus", kNow - kDay, kNow + kDay, 256, {}, KeyType::Ec},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecipientFacts facts;
        facts.path = "/keys/bank.cer";
        facts.notBefore = c.notBefore;
        facts.notAfter = c.notAfter;
        facts.keyType = c.keyType;
        facts.keyBits = c.keyBits;
        // The recipient is built from the facts alone, so no file has to exist at the path; it
        // only appears in the warnings.
        const Recipient recipient(facts);
        EXPECT_EQ(CertificateWarnings(recipient, kNow), c.warnings);
    }
}

} // namespace
} // namespace parcelock::session
