// The bytes of the message around its content, written out by hand from the
// ASN.1: old readers keep getting the default form (Triple DES, PKCS #1 v1.5,
// one recipient) exactly as before, and each other form its own layout.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "der.h"
#include "envelope_format.h"

namespace parcelock::test {
namespace {

using der::Bytes;

// "30 82 01 7F" -> {0x30, 0x82, 0x01, 0x7F}; spaces are for the reader.
Bytes Hex(const std::string& text)
{
    Bytes out;
    std::string digits;
    for (const char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// issuer CN=Bank, serial 42, a 2048-bit key's 256 bytes of encrypted key.
const Bytes kIssuer = Hex("30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 42 61 6E 6B");
const Bytes kSerial = Hex("02 01 2A");
const Bytes kEncryptedKey(256, 0xAB);
constexpr std::uint64_t kContentLength = 16;

// The one RecipientInfo's SET, the same in every form: 3 + 22 + 15 + 260 = 300 bytes inside.
Bytes RecipientInfos()
{
    return Joined({Hex("31 82 01 30"), Hex("30 82 01 2C"), Hex("02 01 00"), Hex("30 14"), kIssuer,
                   kSerial, Hex("30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00"), Hex("04 82 01 00"),
                   kEncryptedKey});
}

struct HeaderCase {
    const char* name;
    ContentCipherKind kind;
    Bytes iv;
    Bytes expected;
};

std::vector<HeaderCase> HeaderCases()
{
    const Bytes desIv = Hex("01 02 03 04 05 06 07 08");
    const Bytes aesIv = Hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    const Bytes gcmNonce = Hex("F0 E1 D2 C3 B4 A5 96 87 78 69 5A 4B");
    return {
        // envelopedData: 3 + 308 + 53 = 364 inside, 368 whole; [0] 372; 11 + 372 = 383.
        {"TripleDes", ContentCipherKind::TripleDesCbc, desIv,
         Joined({Hex("30 82 01 7F 06 09 2A 86 48 86 F7 0D 01 07 03 A0 82 01 70 30 82 01 6C"),
                 Hex("02 01 00"), RecipientInfos(), Hex("30 33 06 09 2A 86 48 86 F7 0D 01 07 01"),
                 Hex("30 14 06 08 2A 86 48 86 F7 0D 03 07 04 08"), desIv, Hex("80 10")})},
        // 3 + 308 + 62 = 373 inside, 377 whole; [0] 381; 11 + 381 = 392.
        {"Aes256Cbc", ContentCipherKind::Aes256Cbc, aesIv,
         Joined({Hex("30 82 01 88 06 09 2A 86 48 86 F7 0D 01 07 03 A0 82 01 79 30 82 01 75"),
                 Hex("02 01 00"), RecipientInfos(), Hex("30 3C 06 09 2A 86 48 86 F7 0D 01 07 01"),
                 Hex("30 1D 06 09 60 86 48 01 65 03 04 01 2A 04 10"), aesIv, Hex("80 10")})},
        // authEnvelopedData: 3 + 308 + 63 + the mac's 18 = 392 inside, 396 whole; [0] 400;
        // 13 + 400 = 413. GCMParameters: the nonce and icvLen 16, not the default 12.
        {"Aes256Gcm", ContentCipherKind::Aes256Gcm, gcmNonce,
         Joined({Hex("30 82 01 9D 06 0B 2A 86 48 86 F7 0D 01 09 10 01 17 A0 82 01 8C 30 82 01 88"),
                 Hex("02 01 00"), RecipientInfos(), Hex("30 3D 06 09 2A 86 48 86 F7 0D 01 07 01"),
                 Hex("30 1E 06 09 60 86 48 01 65 03 04 01 2E 30 11 04 0C"), gcmNonce,
                 Hex("02 01 10 80 10")})},
    };
}

TEST(EnvelopeHeaderTest, EachFormHasItsLayoutByteForByte)
{
    RecipientIdentity identity;
    identity.issuer = kIssuer;
    identity.serialNumber = kSerial;
    const std::array recipients{EnvelopeRecipient{&identity, kEncryptedKey}};
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        const Bytes header = BuildEnvelopeHeader(recipients, KeyTransport::RsaPkcs1v15,
                                                 ContentAlgorithmOf(c.kind), c.iv, kContentLength);
        EXPECT_EQ(header, c.expected);
    }
}

// GCM's tag follows the content as the mac OCTET STRING; the CBC forms end with the content.
TEST(EnvelopeHeaderTest, OnlyATagMakesATrailer)
{
    const Bytes tag = Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
    EXPECT_EQ(BuildEnvelopeTrailer(tag), Joined({Hex("04 10"), tag}));
    EXPECT_EQ(BuildEnvelopeTrailer({}), Bytes{});
}

} // namespace
} // namespace parcelock::test
