// What only the libgcrypt cipher does: it refuses weak DES keys, and a
// libgcrypt without the chosen cipher gives the capability message.

#include <gtest/gtest.h>

#include <gcrypt.h>

#include <unistd.h>

#include <cstdio>

#include "content_cipher.h"
#include "encrypt_file.h"
#include "tests/engine/cipher_reference.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

// Checks how the libgcrypt cipher reacts to weak keys and to a switched-off algorithm. Repeated
// packs three 64-bit words into a 24-byte Triple DES key, which two tests pass to SetKey; one of
// them then sets a good key on the same object and compares its ciphertext with a reference. The
// last test runs a whole encryption in a child process and judges it by exit status and stderr.
ContentKeyBytes Repeated(std::uint64_t k1, std::uint64_t k2, std::uint64_t k3)
{
    ContentKeyBytes key(24);
    const std::uint64_t parts[] = {k1, k2, k3};
    for (std::size_t part = 0; part < 3; ++part) {
        for (std::size_t i = 0; i < 8; ++i) {
            // Most significant byte first: i = 0 shifts by 56 and i = 7 by 0, so
            // 0x133457799BBCDFF1 is stored as 0x13 up to 0xF1.
            key[part * 8 + i] = static_cast<std::uint8_t>(parts[part] >> (56 - 8 * i));
        }
    }
    return key;
}

TEST(GcryptCipherTest, AWeakDesKeyInAnyThirdIsRefused)
{
    const std::uint64_t weak = 0x0101010101010101;     // all round keys equal
    const std::uint64_t semiWeak = 0x01FE01FE01FE01FE; // pairs with FE01FE01FE01FE01
    const std::uint64_t good = 0x133457799BBCDFF1;
    // The bad word moves from the first third to the last, so a check of one third alone would
    // fail a row. The accepted row catches a cipher that refuses whatever it gets.
    const std::vector<std::pair<ContentKeyBytes, ContentCipher::KeyStatus>> cases{
        {Repeated(good, 0x0E329232EA6D0D73, 0x23456789ABCDEF01),
         ContentCipher::KeyStatus::Accepted},
        {Repeated(weak, good, 0x0E329232EA6D0D73), ContentCipher::KeyStatus::Weak},
        {Repeated(good, weak, 0x0E329232EA6D0D73), ContentCipher::KeyStatus::Weak},
        {Repeated(good, 0x0E329232EA6D0D73, semiWeak), ContentCipher::KeyStatus::Weak},
    };
    const auto cipher = OpenContentCipher(nullptr, ContentCipherKind::TripleDesCbc);
    ASSERT_NE(cipher, nullptr);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cipher->SetKey(cases[i].first, SampleIv()), cases[i].second) << "row " << i;
    }
}

TEST(GcryptCipherTest, ARefusedKeyLeavesTheCipherUsableWithTheNextKey)
{
    const auto cipher = OpenContentCipher(nullptr, ContentCipherKind::TripleDesCbc);
    ASSERT_NE(cipher, nullptr);
    ASSERT_EQ(cipher->SetKey(Repeated(0x0101010101010101, 0x133457799BBCDFF1, 0x0E329232EA6D0D73),
                             SampleIv()),
              ContentCipher::KeyStatus::Weak);
    ASSERT_EQ(cipher->SetKey(SampleKey(5), SampleIv(5)), ContentCipher::KeyStatus::Accepted);
    // 24 bytes are three whole DES blocks, so no padding is needed. EncryptBlocks overwrites the
    // buffer, which is why the reference gets a fresh pattern.
    std::string data = PatternBytes(24);
    ASSERT_TRUE(cipher->EncryptBlocks({reinterpret_cast<std::uint8_t*>(data.data()), data.size()}));
    EXPECT_TRUE(data == ReferenceEncrypt(PatternBytes(24), SampleKey(5), SampleIv(5), false));
}

// Switching a cipher off in libgcrypt cannot be undone, so it happens in a
// forked child, which reports through its exit status and stderr.
TEST_F(EngineTest, AMissingCipherIsReportedWithItsMessage)
{
    WriteFile(m_dir / "in", "x");
    WriteFile(m_dir / "out", "former bytes");
    for (const auto& [kind, expected] : kCipherUnavailableMessages) {
        SCOPED_TRACE(CipherName(kind));
        const ContentCipherKind cipher = kind;
        // The old output must survive although Replace::Always permits replacing it. The anchors
        // make the message the whole of stderr; it is matched as a regular expression, so a dot in
        // it fits any character.
        EXPECT_EXIT(
            {
                int algorithm = cipher == ContentCipherKind::TripleDesCbc ? GCRY_CIPHER_3DES
                                                                          : GCRY_CIPHER_AES256;
                gcry_cipher_ctl(nullptr, GCRYCTL_DISABLE_ALGO, &algorithm, sizeof algorithm);
                EncryptOptions options;
                options.replace = Replace::Always();
                options.cipher = cipher;
                const EncryptResult result = EncryptForSuite(m_dir / "in", m_dir / "out", options);
                std::fputs(result.message.c_str(), stderr);
                std::fflush(stderr);
                // _exit: the parent's folders must outlive the child.
                _exit(result.status == Status::CipherUnavailable &&
                              ReadFile(m_dir / "out") == "former bytes"
                          ? 0
                          : 1);
            },
            ::testing::ExitedWithCode(0), "^" + std::string(expected) + "$");
    }
    // The children worked in this same folder, so a temporary file left by a failed run would show
    // up here.
    EXPECT_EQ(ListFolder(m_dir.path()), (std::vector<std::string>{"in", "out"}));
}

} // namespace
} // namespace parcelock::test
