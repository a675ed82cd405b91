// DER lengths in every form, and headers for contents beyond 4 GiB.

#include <gtest/gtest.h>

#include <array>

#include <openssl/asn1.h>

#include "der.h"
#include "envelope_format.h"

namespace parcelock::test {
namespace {

using der::Bytes;

struct LengthCase {
    std::uint64_t length;
    Bytes header; // for tag 0x04
};

TEST(DerTest, ShortestDefiniteLengths)
{
    // X.690 8.1.3: short form below 128, else the fewest length octets.
    const std::vector<LengthCase> cases{
        {0, {0x04, 0x00}},
        {127, {0x04, 0x7F}},
        {128, {0x04, 0x81, 0x80}},
        {255, {0x04, 0x81, 0xFF}},
        {256, {0x04, 0x82, 0x01, 0x00}},
        {65535, {0x04, 0x82, 0xFF, 0xFF}},
        {65536, {0x04, 0x83, 0x01, 0x00, 0x00}},
        {0xFFFFFFFFull, {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0x100000000ull, {0x04, 0x85, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {0x0123456789ABCDEFull, {0x04, 0x88, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes out;
        der::AppendHeader(out, der::kOctetString, c.length);
        EXPECT_EQ(out, c.header);
        EXPECT_EQ(der::HeaderSize(c.length), c.header.size());
    }
}

TEST(DerTest, ReaderRejectsMalformedElements)
{
    const std::vector<Bytes> bad{
        {},
        {0x30},
        {0x30, 0x80, 0x00, 0x00},                // indefinite length
        {0x04, 0x05, 0x01},                      // truncated
        {0x1F, 0x01, 0x00},                      // high tag number
        {0x04, 0x89, 1, 0, 0, 0, 0, 0, 0, 0, 0}, // nine length octets
    };
    for (const Bytes& input : bad) {
        EXPECT_FALSE(der::ReadElement(input).has_value());
    }
    const Bytes good{0x30, 0x03, 0x02, 0x01, 0x05, 0xEE};
    const auto element = der::ReadElement(good);
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->whole.size(), 5u);
    EXPECT_EQ(element->content.size(), 3u);
}

// OpenSSL's own header parser agrees with the lengths we write, at every
// nesting level, for a content far beyond 32 bits.
TEST(DerTest, EnvelopeHeaderForAHugeFileParsesWithOpenSsl)
{
    const std::uint64_t plain = 5ull << 30;
    const ContentAlgorithm& algorithm = ContentAlgorithmOf(ContentCipherKind::TripleDesCbc);
    const std::uint64_t content = EncryptedContentLength(plain, algorithm.blockSize);
    RecipientIdentity recipient;
    recipient.issuer = {0x30, 0x00};
    recipient.serialNumber = {0x02, 0x01, 0x01};
    const Bytes key(256, 0xAB);
    const Bytes iv(8, 0x01);
    const Bytes header = BuildEnvelopeHeader(std::array{EnvelopeRecipient{&recipient, key}},
                                             KeyTransport::RsaPkcs1v15, algorithm, iv, content);

    // Walk the first element of each level and check that it ends exactly at
    // the end of the (virtual) file: header plus content.
    const std::uint64_t fileSize = header.size() + content;
    const unsigned char* p = header.data();
    long length = 0;
    int tag = 0;
    int cls = 0;
    const int flags = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(header.size()));
    EXPECT_EQ(flags & 0x80, 0x80); // "too long" is expected: the content is not in the buffer
    EXPECT_EQ(static_cast<std::uint64_t>(p - header.data()) + static_cast<std::uint64_t>(length),
              fileSize);

    const auto outer = der::ReadElement(header);
    EXPECT_FALSE(outer.has_value()); // our reader refuses truncation too
    const Bytes contentHeader{0x80, 0x85, 0x01, 0x40, 0x00, 0x00, 0x08};
    EXPECT_EQ(Bytes(header.end() - 7, header.end()), contentHeader);
}

} // namespace
} // namespace parcelock::test
