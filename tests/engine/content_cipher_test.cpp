// The content cipher behind its interface: the same bytes as an independent
// encryption, the key's parity, the redraw of weak keys and the padding.

#include <gtest/gtest.h>

#include <bit>
#include <deque>

#include "content_cipher.h"
#include "tests/engine/cipher_reference.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

TEST(ContentCipherTest, IsTheLibraryThisBuildChose)
{
    EXPECT_STREQ(ContentCipherLibrary(), PARCELOCK_TEST_CIPHER_LIBRARY);
}

std::span<std::uint8_t> Bytes(std::string& s)
{
    return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

// Whole blocks, split into calls of several sizes: the chain carries over.
TEST(ContentCipherTest, MatchesAnIndependentEncryptionAcrossCalls)
{
    const std::vector<std::vector<std::size_t>> splits{
        {8}, {64}, {8, 8, 8}, {16, 4096, 8}, {kContentBlockSize * 1000, 8, 800}};
    for (const auto& split : splits) {
        std::size_t total = 0;
        for (const std::size_t part : split) {
            total += part;
        }
        SCOPED_TRACE(std::to_string(split.size()) + " calls, " + std::to_string(total) + " bytes");
        const std::string plain = PatternBytes(total, static_cast<unsigned>(total));
        const auto cipher = OpenContentCipher(nullptr);
        ASSERT_NE(cipher, nullptr);
        ASSERT_EQ(cipher->SetKey(SampleKey(3), SampleIv(4)), ContentCipher::KeyStatus::Accepted);
        std::string data = plain;
        std::size_t at = 0;
        for (const std::size_t part : split) {
            ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).subspan(at, part)));
            at += part;
        }
        EXPECT_TRUE(data == ReferenceEncrypt(plain, SampleKey(3), SampleIv(4), false));
    }
}

TEST(ContentCipherTest, SettingTheKeyAgainStartsANewChain)
{
    const std::string plain = PatternBytes(32);
    const auto cipher = OpenContentCipher(nullptr);
    ASSERT_NE(cipher, nullptr);
    std::string first = plain;
    ASSERT_EQ(cipher->SetKey(SampleKey(1), SampleIv(1)), ContentCipher::KeyStatus::Accepted);
    ASSERT_TRUE(cipher->EncryptBlocks(Bytes(first)));
    std::string second = plain;
    ASSERT_EQ(cipher->SetKey(SampleKey(2), SampleIv(2)), ContentCipher::KeyStatus::Accepted);
    ASSERT_TRUE(cipher->EncryptBlocks(Bytes(second)));
    EXPECT_TRUE(second == ReferenceEncrypt(plain, SampleKey(2), SampleIv(2), false));
    EXPECT_NE(first, second);
}

TEST(DesParityTest, EveryByteGetsOddParityAndKeepsItsKeyBits)
{
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    SetDesParity(all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(std::popcount(all[i]) % 2, 1) << "byte " << i;
        EXPECT_EQ(all[i] & 0xFE, i & 0xFE) << "byte " << i;
    }
    // A few by hand: 0x00 -> 0x01, 0x12 -> 0x13, 0x13 -> 0x13, 0xFF -> 0xFE.
    std::vector<std::uint8_t> some{0x00, 0x12, 0x13, 0xFF};
    SetDesParity(some);
    EXPECT_EQ(some, (std::vector<std::uint8_t>{0x01, 0x13, 0x13, 0xFE}));
}

TEST(PaddingTest, AddsOneToEightBytesOfTheirCount)
{
    for (std::size_t length : {0u, 1u, 6u, 7u, 8u, 9u, 15u, 16u, 1021u}) {
        SCOPED_TRACE(length);
        std::vector<std::uint8_t> data(length + kContentBlockSize, 0xAA);
        const std::size_t padded = PadLastBlock(data.data(), length);
        const std::size_t pad = 8 - length % 8;
        EXPECT_EQ(padded, length + pad);
        EXPECT_EQ(padded % 8, 0u);
        for (std::size_t i = 0; i < data.size(); ++i) {
            const std::uint8_t expected = i < length   ? 0xAA
                                          : i < padded ? static_cast<std::uint8_t>(pad)
                                                       : 0xAA;
            EXPECT_EQ(data[i], expected) << "byte " << i;
        }
    }
}

// Hands out scripted blocks of random bytes, and remembers the keys it is given.
class KeyRecorder final : public ContentCipher {
public:
    KeyStatus SetKey(const ContentKeyBytes& key, const ContentIv& iv) override
    {
        keys.push_back(key);
        ivs.push_back(iv);
        return static_cast<int>(keys.size()) <= weakKeys ? KeyStatus::Weak : status;
    }
    bool EncryptBlocks(std::span<std::uint8_t>) override { return true; }
    std::string ErrorText() override { return "the cipher refused"; }

    int weakKeys = 0;
    KeyStatus status = KeyStatus::Accepted;
    std::vector<ContentKeyBytes> keys;
    std::vector<ContentIv> ivs;
};

struct DrawCase {
    const char* name;
    int weakKeys;      // the cipher calls this many keys weak first
    int randomFailsAt; // the random source fails on this call (-1: never)
    ContentCipher::KeyStatus afterWeak;
    bool ok;
    int keysTried;
    const char* error;
};

TEST(DrawContentKeyTest, RedrawsWeakKeysAndReportsFailures)
{
    const std::vector<DrawCase> cases{
        {"first key taken", 0, -1, ContentCipher::KeyStatus::Accepted, true, 1, ""},
        {"one weak key", 1, -1, ContentCipher::KeyStatus::Accepted, true, 2, ""},
        {"three weak keys", 3, -1, ContentCipher::KeyStatus::Accepted, true, 4, ""},
        {"only weak keys", 99, -1, ContentCipher::KeyStatus::Accepted, false, 4,
         "Only weak keys were drawn"},
        {"random fails for the IV", 0, 1, ContentCipher::KeyStatus::Accepted, false, 0,
         "The random number generator failed"},
        {"random fails on a redraw", 1, 3, ContentCipher::KeyStatus::Accepted, false, 1,
         "The random number generator failed"},
        {"cipher refuses", 0, -1, ContentCipher::KeyStatus::Failed, false, 1, "the cipher refused"},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        int call = 0;
        std::vector<std::vector<std::uint8_t>> drawn;
        const RandomSource random = [&](std::span<std::uint8_t> out) {
            if (++call == c.randomFailsAt) {
                return false;
            }
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] = static_cast<std::uint8_t>(call * 101 + i * 7);
            }
            drawn.emplace_back(out.begin(), out.end());
            return true;
        };
        KeyRecorder cipher;
        cipher.weakKeys = c.weakKeys;
        cipher.status = c.afterWeak;
        ContentKeyBytes key{};
        ContentIv iv{};
        std::string error;
        EXPECT_EQ(DrawContentKey(cipher, random, key, iv, error), c.ok);
        EXPECT_EQ(static_cast<int>(cipher.keys.size()), c.keysTried);
        EXPECT_EQ(error, c.error);
        if (!c.ok) {
            continue;
        }
        // The IV came first and is used as drawn; the key is the last draw with parity set.
        ASSERT_EQ(drawn.size(), cipher.keys.size() + 1);
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), drawn.front().begin()));
        std::vector<std::uint8_t> expected = drawn.back();
        SetDesParity(expected);
        EXPECT_TRUE(std::equal(key.begin(), key.end(), expected.begin()));
        EXPECT_EQ(cipher.keys.back(), key);
        EXPECT_EQ(cipher.ivs.back(), iv);
        for (const ContentKeyBytes& tried : cipher.keys) {
            for (const std::uint8_t byte : tried) {
                EXPECT_EQ(std::popcount(byte) % 2, 1);
            }
        }
    }
}

} // namespace
} // namespace parcelock::test
