// The content cipher behind its interface: the same bytes (and GCM's tag) as
// an independent encryption, the key's parity, the redraw of weak keys and the padding.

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

// The view does not own the bytes: encrypting through it changes s in place, and s must outlive it
// without being resized.
std::span<std::uint8_t> Bytes(std::string& s)
{
    return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

// Takes two digits at a time, so "0f10" gives the bytes 15 and 16. A last digit without a partner
// is dropped, and std::stoi throws on a pair that does not begin with a hex digit.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Each behaviour for every content cipher.
class CipherKindTest : public ::testing::TestWithParam<ContentCipherKind> {
protected:
    std::size_t BlockSize() const { return ContentAlgorithmOf(GetParam()).blockSize; }
    // Gives a cipher ready to encrypt, or null both when it cannot be opened and when it does not
    // accept the sample key. The tests' check for null therefore covers either failure, and the
    // same seed lets them ask the reference for the matching bytes.
    std::unique_ptr<ContentCipher> Keyed(std::uint8_t seed) const
    {
        std::unique_ptr<ContentCipher> cipher = OpenContentCipher(nullptr, GetParam());
        if (cipher && cipher->SetKey(SampleKey(seed, GetParam()), SampleIv(seed, GetParam())) !=
                          ContentCipher::KeyStatus::Accepted) {
            cipher.reset();
        }
        return cipher;
    }
};

// Whole blocks, split into calls of several sizes: the chain carries over.
TEST_P(CipherKindTest, MatchesAnIndependentEncryptionAcrossCalls)
{
    // Counted in blocks, so the byte sizes follow the cipher: {2, 512, 1} is 515 blocks, which is
    // 4120 bytes with 8-byte blocks and 8240 with 16-byte ones.
    const std::vector<std::vector<std::size_t>> splitsInBlocks{
        {1}, {8}, {1, 1, 1}, {2, 512, 1}, {1000, 1, 100}};
    for (const auto& blocks : splitsInBlocks) {
        std::size_t total = 0;
        for (const std::size_t part : blocks) {
            total += part * BlockSize();
        }
        SCOPED_TRACE(std::to_string(blocks.size()) + " calls, " + std::to_string(total) + " bytes");
        const std::string plain = PatternBytes(total, static_cast<unsigned>(total));
        const auto cipher = Keyed(3);
        ASSERT_NE(cipher, nullptr);
        std::string data = plain;
        std::size_t at = 0;
        for (const std::size_t part : blocks) {
            // Each call gets only its own part of the buffer, in order. The reference encrypts
            // everything in one call, so a cipher that restarted its chain or counter at a call
            // would differ from the second part on.
            ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).subspan(at, part * BlockSize())));
            at += part * BlockSize();
        }
        // The data is whole blocks and EncryptBlocks adds no padding, so the reference must not
        // pad either. Comparing inside EXPECT_TRUE keeps thousands of binary bytes out of a
        // failure's output.
        EXPECT_TRUE(data == ReferenceEncrypt(plain, SampleKey(3, GetParam()),
                                             SampleIv(3, GetParam()), false, GetParam()));
    }
}

TEST_P(CipherKindTest, SettingTheKeyAgainStartsANewChain)
{
    const std::string plain = PatternBytes(4 * BlockSize());
    const auto cipher = Keyed(1);
    ASSERT_NE(cipher, nullptr);
    std::string first = plain;
    ASSERT_TRUE(cipher->EncryptBlocks(Bytes(first)));
    std::string second = plain;
    // The first message has already moved the chain on. Unless SetKey replaces both the key and
    // that state, the second message cannot match a reference that starts fresh from seed 2.
    ASSERT_EQ(cipher->SetKey(SampleKey(2, GetParam()), SampleIv(2, GetParam())),
              ContentCipher::KeyStatus::Accepted);
    ASSERT_TRUE(cipher->EncryptBlocks(Bytes(second)));
    EXPECT_TRUE(second == ReferenceEncrypt(plain, SampleKey(2, GetParam()), SampleIv(2, GetParam()),
                                           false, GetParam()));
    // Guards against a SetKey that reports success but goes on with the old key, and against
    // sample keys that do not depend on the seed.
    EXPECT_NE(first, second);
}

// A key or IV of another cipher's size never reaches the library (AES-CBC's
// 16-byte IV is no GCM nonce).
TEST_P(CipherKindTest, KeyAndIvOfAnotherSizeAreRefused)
{
    // Each attempt below takes one value from another cipher and keeps the other value right, so a
    // refusal can only come from the size under test.
    const ContentAlgorithm& own = ContentAlgorithmOf(GetParam());
    const auto cipher = OpenContentCipher(nullptr, GetParam());
    ASSERT_NE(cipher, nullptr);
    int refused = 0;
    for (const ContentCipherKind other : kContentCiphers) {
        SCOPED_TRACE(CipherName(other));
        // Sizes are compared rather than kinds, because two ciphers can share one: both AES
        // ciphers take a 32-byte key, and only their IVs of 16 and 12 bytes tell them apart.
        if (ContentAlgorithmOf(other).keySize != own.keySize) {
            EXPECT_EQ(cipher->SetKey(SampleKey(1, other), SampleIv(1, GetParam())),
                      ContentCipher::KeyStatus::Failed);
            ++refused;
        }
        if (ContentAlgorithmOf(other).ivSize != own.ivSize) {
            EXPECT_EQ(cipher->SetKey(SampleKey(1, GetParam()), SampleIv(1, other)),
                      ContentCipher::KeyStatus::Failed);
            ++refused;
        }
    }
    // Keeps the loop from passing without having tried anything. Triple DES differs from both
    // others in key and IV, which makes 4 refusals; each AES cipher gets 2 from Triple DES and 1
    // from the other's IV, which makes 3.
    EXPECT_GE(refused, 2);
}

// The tag comes at the end, and only from an authenticated cipher: a tag
// buffer of another size is refused.
TEST_P(CipherKindTest, FinishGivesATagOfTheAlgorithmsSizeOnly)
{
    const std::size_t tagSize = ContentAlgorithmOf(GetParam()).tagSize;
    // The 5 extra bytes leave a part block at the end, for the cipher that takes one: 53 bytes
    // with 16-byte blocks.
    const std::string plain = PatternBytes(3 * BlockSize() + 5);
    // An empty buffer is right for a cipher without a tag and 16 bytes for GCM. 12 bytes fits none
    // of them, though GCM as such allows tags that short, so a truncated tag must be refused too.
    for (const std::size_t offered : {std::size_t{0}, std::size_t{12}, std::size_t{16}}) {
        SCOPED_TRACE(std::to_string(offered) + " bytes offered for the tag");
        // A new cipher for each size, so that one Finish, accepted or refused, cannot influence
        // the next.
        const auto cipher = Keyed(4);
        ASSERT_NE(cipher, nullptr);
        std::string data =
            ContentAlgorithmOf(GetParam()).padded ? plain.substr(0, 3 * BlockSize()) : plain;
        ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data)));
        ContentTag tag(offered);
        EXPECT_EQ(cipher->Finish(tag), offered == tagSize);
        if (offered == tagSize && tagSize != 0) {
            // Only a cipher with a tag gets here, and it encrypted the whole of plain, so the
            // reference tag covers the same bytes.
            EXPECT_TRUE(std::string(tag.begin(), tag.end()) ==
                        ReferenceGcmTag(plain, SampleKey(4, GetParam()), SampleIv(4, GetParam())));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ciphers, CipherKindTest, ::testing::ValuesIn(kContentCiphers),
                         [](const ::testing::TestParamInfo<ContentCipherKind>& param) {
                             // GoogleTest wants names that are unique and made of letters and
                             // digits, which these are.
                             return CipherName(param.param);
                         });

// NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt): a check that does not depend
// on OpenSSL agreeing with itself.
TEST(ContentCipherTest, Aes256CbcGivesTheStandardsKnownAnswer)
{
    const std::string key =
        FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    // Four blocks in one call, encrypted in place. From the second block on, the result also
    // depends on the chaining, not just on the key and IV.
    std::string data = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                               "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected =
        FromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    const auto cipher = OpenContentCipher(nullptr, ContentCipherKind::Aes256Cbc);
    ASSERT_NE(cipher, nullptr);
    ASSERT_EQ(cipher->SetKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()},
                             {reinterpret_cast<const std::uint8_t*>(iv.data()), iv.size()}),
              ContentCipher::KeyStatus::Accepted);
    ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data)));
    EXPECT_TRUE(data == expected);
}

// Test case 15 of McGrew and Viega's GCM paper (AES-256, a 96-bit IV, no additional
// data), the last call a part of a block; then the same key and IV again.
TEST(ContentCipherTest, Aes256GcmGivesTheStandardsKnownAnswer)
{
    const std::string key =
        FromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const std::string iv = FromHex("cafebabefacedbaddecaf888");
    const std::string plain =
        FromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    const std::string expected =
        FromHex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad");
    const std::string expectedTag = FromHex("b094dac5d93471bdec1a502270e3cc6c");
    const auto cipher = OpenContentCipher(nullptr, ContentCipherKind::Aes256Gcm);
    ASSERT_NE(cipher, nullptr);
    // The text is 64 bytes, so the second call gets 0, 16 or 48 bytes. The empty one must change
    // neither the ciphertext nor the tag.
    for (const std::size_t firstCall : {std::size_t{64}, std::size_t{48}, std::size_t{16}}) {
        SCOPED_TRACE("first call " + std::to_string(firstCall) + " bytes");
        // The same cipher object is keyed again after Finish. A counter or tag state left over
        // from the round before would change the bytes or the tag, although key and IV are the
        // same.
        ASSERT_EQ(cipher->SetKey({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()},
                                 {reinterpret_cast<const std::uint8_t*>(iv.data()), iv.size()}),
                  ContentCipher::KeyStatus::Accepted);
        std::string data = plain;
        ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).first(firstCall)));
        ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).subspan(firstCall)));
        EXPECT_TRUE(data == expected);
        ContentTag tag(16);
        ASSERT_TRUE(cipher->Finish(tag));
        EXPECT_TRUE(std::string(tag.begin(), tag.end()) == expectedTag);
    }
}

// A last call that ends inside a block, at each place in it, matches an
// independent encryption and its tag.
TEST(ContentCipherTest, Aes256GcmTakesAnyLengthInItsLastCall)
{
    constexpr ContentCipherKind gcm = ContentCipherKind::Aes256Gcm;
    // 3 and 16 share no factor, so the steps from 0 to 45 leave each remainder from 0 to 15 once;
    // 48 ends on a block's edge again.
    for (std::size_t size = 0; size <= 48; size += 3) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string plain = PatternBytes(size, static_cast<unsigned>(size));
        const auto cipher = OpenContentCipher(nullptr, gcm);
        ASSERT_NE(cipher, nullptr);
        ASSERT_EQ(cipher->SetKey(SampleKey(6, gcm), SampleIv(6, gcm)),
                  ContentCipher::KeyStatus::Accepted);
        std::string data = plain;
        // Only the last call may end inside a block, so the whole blocks go first: 45 bytes are
        // split into 32 and 13. Below 16 bytes the first call is empty, and at 0 both are.
        const std::size_t whole = size / 16 * 16;
        ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).first(whole)));
        ASSERT_TRUE(cipher->EncryptBlocks(Bytes(data).subspan(whole)));
        ContentTag tag(16);
        ASSERT_TRUE(cipher->Finish(tag));
        EXPECT_TRUE(data ==
                    ReferenceEncrypt(plain, SampleKey(6, gcm), SampleIv(6, gcm), false, gcm));
        EXPECT_TRUE(std::string(tag.begin(), tag.end()) ==
                    ReferenceGcmTag(plain, SampleKey(6, gcm), SampleIv(6, gcm)));
    }
}

TEST(DesParityTest, EveryByteGetsOddParityAndKeepsItsKeyBits)
{
    // All 256 values, so each pattern of the seven key bits comes with its parity bit both clear
    // and set.
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    SetDesParity(all);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(std::popcount(all[i]) % 2, 1) << "byte " << i;
        // The lowest bit of a DES key byte is its parity bit; the mask leaves it out and compares
        // the seven bits that make up the key.
        EXPECT_EQ(all[i] & 0xFE, i & 0xFE) << "byte " << i;
    }
    // A few by hand: 0x00 -> 0x01, 0x12 -> 0x13, 0x13 -> 0x13, 0xFF -> 0xFE.
    std::vector<std::uint8_t> some{0x00, 0x12, 0x13, 0xFF};
    SetDesParity(some);
    EXPECT_EQ(some, (std::vector<std::uint8_t>{0x01, 0x13, 0x13, 0xFE}));
}

TEST(PaddingTest, AddsOneToABlockOfBytesOfTheirCount)
{
    struct Case {
        std::size_t blockSize;
        std::size_t length;
        std::size_t pad;
    };
    // A length that already fills its blocks still gets a whole block, as 8 bytes do in blocks of
    // 8; otherwise the reader could not tell padding from content by the last byte. 1021 leaves 5
    // bytes over in blocks of 8 and 13 in blocks of 16, so both need 3.
    const std::vector<Case> cases{
        {8, 0, 8},   {8, 1, 7},    {8, 6, 2},    {8, 7, 1},     {8, 8, 8},   {8, 9, 7},
        {8, 15, 1},  {8, 16, 8},   {8, 1021, 3}, {16, 0, 16},   {16, 1, 15}, {16, 8, 8},
        {16, 15, 1}, {16, 16, 16}, {16, 17, 15}, {16, 1021, 3},
    };
    for (const auto& [blockSize, length, pad] : cases) {
        SCOPED_TRACE(std::to_string(length) + " bytes in blocks of " + std::to_string(blockSize));
        // PadLastBlock writes behind the content in the caller's buffer, so there must be room for
        // a full block. The 0xAA filling shows any byte changed that should not be.
        std::vector<std::uint8_t> data(length + blockSize, 0xAA);
        const std::size_t padded = PadLastBlock(data.data(), length, blockSize);
        EXPECT_EQ(padded, length + pad);
        EXPECT_EQ(padded % blockSize, 0u);
        for (std::size_t i = 0; i < data.size(); ++i) {
            // Three ranges: content, padding, and the rest of the buffer. For 17 bytes in blocks
            // of 16, bytes 17 to 31 hold 15, and byte 32 must still be 0xAA.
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
    explicit KeyRecorder(ContentCipherKind kind) : ContentCipher(kind) {}

    KeyStatus SetKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) override
    {
        // Recorded before the answer is chosen, so the count below includes this key: with
        // weakKeys at 1, the first key is weak and the second gets status.
        keys.emplace_back(key.size());
        std::copy(key.begin(), key.end(), keys.back().begin());
        ivs.emplace_back(iv.size());
        std::copy(iv.begin(), iv.end(), ivs.back().begin());
        return static_cast<int>(keys.size()) <= weakKeys ? KeyStatus::Weak : status;
    }
    bool EncryptBlocks(std::span<std::uint8_t>) override { return true; }
    bool Finish(std::span<std::uint8_t>) override { return true; }
    std::string ErrorText() override { return "the cipher refused"; }

    int weakKeys = 0;
    KeyStatus status = KeyStatus::Accepted;
    std::vector<ContentKeyBytes> keys;
    std::vector<ContentIv> ivs;
};

struct DrawCase {
    const char* name;
    ContentCipherKind kind;
    int weakKeys;      // the cipher calls this many keys weak first
    int randomFailsAt; // the random source fails on this call (-1: never)
    ContentCipher::KeyStatus afterWeak;
    bool ok;
    // Counts the calls of SetKey, not the draws: the IV's draw and a failed draw add nothing to
    // it.
    int keysTried;
    const char* error;
};

TEST(DrawContentKeyTest, RedrawsWeakKeysAndReportsFailures)
{
    constexpr ContentCipherKind des = ContentCipherKind::TripleDesCbc;
    constexpr ContentCipherKind aes = ContentCipherKind::Aes256Cbc;
    constexpr ContentCipherKind gcm = ContentCipherKind::Aes256Gcm;
    // Draw 1 is the IV and the later ones are keys. A failure at draw 1 or 2 therefore comes
    // before any key is tried, and one at draw 3 comes after a single weak key. With 99 weak keys
    // the function gives up after four, so three weak keys are the most that still succeed.
    const std::vector<DrawCase> cases{
        {"first key taken", des, 0, -1, ContentCipher::KeyStatus::Accepted, true, 1, ""},
        {"one weak key", des, 1, -1, ContentCipher::KeyStatus::Accepted, true, 2, ""},
        {"three weak keys", des, 3, -1, ContentCipher::KeyStatus::Accepted, true, 4, ""},
        {"only weak keys", des, 99, -1, ContentCipher::KeyStatus::Accepted, false, 4,
         "Only weak keys were drawn"},
        {"random fails for the IV", des, 0, 1, ContentCipher::KeyStatus::Accepted, false, 0,
         "The random number generator failed"},
        {"random fails on a redraw", des, 1, 3, ContentCipher::KeyStatus::Accepted, false, 1,
         "The random number generator failed"},
        {"cipher refuses", des, 0, -1, ContentCipher::KeyStatus::Failed, false, 1,
         "the cipher refused"},
        {"AES key taken", aes, 0, -1, ContentCipher::KeyStatus::Accepted, true, 1, ""},
        {"AES random fails", aes, 0, 2, ContentCipher::KeyStatus::Accepted, false, 0,
         "The random number generator failed"},
        {"GCM key and nonce taken", gcm, 0, -1, ContentCipher::KeyStatus::Accepted, true, 1, ""},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        int call = 0;
        std::vector<std::vector<std::uint8_t>> drawn;
        const RandomSource random = [&](std::span<std::uint8_t> out) {
            // A failing call returns before it fills or records anything, so drawn holds only the
            // successful draws.
            if (++call == c.randomFailsAt) {
                return false;
            }
            for (std::size_t i = 0; i < out.size(); ++i) {
                // The call number is part of each byte, so draws can be told apart: the first
                // begins 101, 108 and the second 202, 209.
                out[i] = static_cast<std::uint8_t>(call * 101 + i * 7);
            }
            drawn.emplace_back(out.begin(), out.end());
            return true;
        };
        KeyRecorder cipher(c.kind);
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
        // The IV (GCM: the nonce) came first and is used as drawn; the key is
        // the last draw, with parity set for DES, both of the cipher's sizes.
        const ContentAlgorithm& algorithm = ContentAlgorithmOf(c.kind);
        // One draw for the IV and one for each key tried: three weak keys and a good one make 5.
        // It is an ASSERT because front and back below need drawn to hold something.
        ASSERT_EQ(drawn.size(), cipher.keys.size() + 1);
        EXPECT_EQ(iv.size(), algorithm.ivSize);
        EXPECT_EQ(key.size(), algorithm.keySize);
        EXPECT_TRUE(std::equal(iv.begin(), iv.end(), drawn.front().begin(), drawn.front().end()));
        std::vector<std::uint8_t> expected = drawn.back();
        if (c.kind == des) {
            SetDesParity(expected);
        }
        EXPECT_TRUE(std::equal(key.begin(), key.end(), expected.begin(), expected.end()));
        // The key handed back must be the very one the cipher was set with, parity included;
        // otherwise the caller would hold a key that does not open the content.
        EXPECT_EQ(cipher.keys.back(), key);
        EXPECT_EQ(cipher.ivs.back(), iv);
        // Rejected keys are checked too: parity has to be set before the cipher judges a key, not
        // just on the one that is kept.
        for (const ContentKeyBytes& tried : cipher.keys) {
            for (const std::uint8_t byte : tried) {
                EXPECT_TRUE(c.kind != des || std::popcount(byte) % 2 == 1);
            }
        }
    }
}

} // namespace
} // namespace parcelock::test
