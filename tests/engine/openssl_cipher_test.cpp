// What only the OpenSSL cipher does: it takes its cipher from the library
// context it is given, and a context without it gives the capability message.

#include <gtest/gtest.h>

#include <openssl/crypto.h>
#include <openssl/provider.h>

#include "encrypt_file.h"
#include "tests/engine/cipher_reference.h"
#include "tests/engine/engine_fixture.h"

namespace parcelock::test {
namespace {

TEST_F(EngineTest, AMissingCipherIsReportedWithItsMessage)
{
    // A library context holding only the null provider offers no cipher at all.
    OSSL_LIB_CTX* bare = OSSL_LIB_CTX_new();
    OSSL_PROVIDER* null = OSSL_PROVIDER_load(bare, "null");
    ASSERT_NE(null, nullptr);
    WriteFile(m_dir / "in", "x");
    WriteFile(m_dir / "out", "former bytes");

    const RecipientLoad load = LoadRecipient({Recipient().der, ""});
    ASSERT_TRUE(load.result.ok()) << load.result.message;
    for (const auto& [kind, expected] : kCipherUnavailableMessages) {
        SCOPED_TRACE(CipherName(kind));
        EncryptOptions options;
        options.replace = Replace::Always();
        options.cipher = kind;
        const EncryptResult result =
            EncryptInLibraryContext(bare, SourceFile{m_dir / "in"}, TargetFile{m_dir / "out"},
                                    std::span(&load.recipient, 1), options);
        EXPECT_EQ(result.status, Status::CipherUnavailable);
        EXPECT_EQ(result.message, expected);
        EXPECT_EQ(ReadFile(m_dir / "out"), "former bytes");
    }
    OSSL_PROVIDER_unload(null);
    OSSL_LIB_CTX_free(bare);
}

} // namespace
} // namespace parcelock::test
