// What the administrator enforces: read from the defaults only, nothing
// without the keys, and a value that cannot be read restricting rather than
// allowing.

#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/enforcement.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

// Checks how files of defaults turn into an Enforcement and how that answers for a given cipher,
// key transport or key size. The table-driven test writes one file per case, reads it with
// ReadEnforcement and puts the result through ContentCipherAllowed, KeyTransportAllowed and
// RsaKeySizeAllowed, looking only at yes or no and at the problems noted. The second test pins the
// exact wording of refusals and of a problem. Both skip unless run as root.
struct EnforcementCase {
    const char* name;
    const char* defaults;
    bool allowUserRecipient;
    bool tripleDes; // a Triple DES run allowed
    bool aes;       // an AES-256-CBC run allowed
    bool gcm;       // an AES-256-GCM run allowed
    bool pkcs1;     // RSAES-PKCS1-v1_5 allowed
    bool oaep;
    int smallestBits; // the smallest key allowed, of 1024, 2048, 3072
    // How many values could not be read; a refusal under a rule that was read properly is not
    // counted.
    std::size_t problems;
};

// Items in a list may come in any order and letter case and with spaces around them. In GcmTypo
// the list is AES-256-CBC,AES-256-GMC: the first item is allowed, the second matches no cipher and
// counts as one problem, and GCM and Triple DES stay refused because neither is listed. EmptyList
// differs from a missing key: the key is there and lists nothing, so all three ciphers are
// refused, yet there is no problem to report.
const EnforcementCase kCases[] = {
    {"NothingWritten", "[System]\nContentCipher=AES-256-CBC\n", true, true, true, true, true, true,
     1024, 0},
    {"AllSet",
     "[System]\nAllowUserRecipient=0\nAllowedContentCiphers= aes-256-cbc \n"
     "AllowedKeyTransports=RSAES-OAEP,RSAES-PKCS1-v1_5\nMinimumRsaBits=3072\n",
     false, false, true, false, true, true, 3072, 0},
    {"UserRecipientOne", "[System]\nAllowUserRecipient=1\n", true, true, true, true, true, true,
     1024, 0},
    {"BothCbcCiphers", "[System]\nAllowedContentCiphers=DES-EDE3-CBC, AES-256-CBC\n", true, true,
     true, false, true, true, 1024, 0},
    {"OnlyGcm", "[System]\nAllowedContentCiphers=aes-256-gcm\n", true, false, false, true, true,
     true, 1024, 0},
    {"AllThreeCiphers", "[System]\nAllowedContentCiphers=DES-EDE3-CBC,AES-256-CBC,AES-256-GCM\n",
     true, true, true, true, true, true, 1024, 0},
    {"OnlyPkcs1", "[System]\nAllowedKeyTransports=rsaes-pkcs1-v1_5\n", true, true, true, true, true,
     false, 1024, 0},
    {"MinimumExactlyMet", "[System]\nMinimumRsaBits=2048\n", true, true, true, true, true, true,
     2048, 0},
    // A typo must not mean "anything goes": the readable part holds, the rest
    // allows nothing, and each is named.
    {"CipherTypo", "[System]\nAllowedContentCiphers=AES-256-CBS\n", true, false, false, false, true,
     true, 1024, 1},
    {"GcmTypo", "[System]\nAllowedContentCiphers=AES-256-CBC,AES-256-GMC\n", true, false, true,
     false, true, true, 1024, 1},
    {"EmptyList", "[System]\nAllowedContentCiphers=\n", true, false, false, false, true, true, 1024,
     0},
    {"TransportTypo", "[System]\nAllowedKeyTransports=OAEP,RSAES-PKCS1-v1_5\n", true, true, true,
     true, true, false, 1024, 1},
    {"UserRecipientTypo", "[System]\nAllowUserRecipient=nei\n", false, true, true, true, true, true,
     1024, 1},
    {"BitsNotANumber", "[System]\nMinimumRsaBits=2048bits\n", true, true, true, true, true, true,
     1024, 1},
    {"BitsTooLarge", "[System]\nMinimumRsaBits=99999\n", true, true, true, true, true, true, 1024,
     1},
};

class Enforced : public testing::TestWithParam<EnforcementCase> {};

TEST_P(Enforced, TheAdministratorsKeysDecide)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";
    }
    const EnforcementCase& c = GetParam();
    const TempDir dir;
    const std::string file = dir / "defaults.INI";
    WriteFile(file, c.defaults);
    const Enforcement enforcement = ReadEnforcement({file});

    EXPECT_EQ(enforcement.allowUserRecipient, c.allowUserRecipient);
    // Shared by the calls below and not looked at here; the wording is checked in the test after
    // this one.
    std::string refusal;
    EXPECT_EQ(ContentCipherAllowed(enforcement, ContentCipherKind::TripleDesCbc, refusal),
              c.tripleDes);
    EXPECT_EQ(ContentCipherAllowed(enforcement, ContentCipherKind::Aes256Cbc, refusal), c.aes);
    EXPECT_EQ(ContentCipherAllowed(enforcement, ContentCipherKind::Aes256Gcm, refusal), c.gcm);
    EXPECT_EQ(KeyTransportAllowed(enforcement, kKeyTransportPkcs1, refusal), c.pkcs1);
    EXPECT_EQ(KeyTransportAllowed(enforcement, kKeyTransportOaep, refusal), c.oaep);
    // The minimum itself is allowed: with smallestBits 2048, 1024 has to be refused and 2048 and
    // 3072 accepted.
    for (const int bits : {1024, 2048, 3072}) {
        EXPECT_EQ(RsaKeySizeAllowed(enforcement, bits, refusal), bits >= c.smallestBits) << bits;
    }
    ASSERT_EQ(enforcement.problems.size(), c.problems);
    for (const std::string& problem : enforcement.problems) {
        EXPECT_NE(problem.find(file), std::string::npos) << problem;
    }
}

// GoogleTest takes only letters, digits and underscores in these names, and no two alike, which
// limits what name in a case may hold.
INSTANTIATE_TEST_SUITE_P(Settings, Enforced, testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Enforcement, TheUsersOwnFileEnforcesNothingAndRefusalsNameTheFile)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";
    }
    const TempDir dir;
    // Not a file of defaults: a user cannot loosen or tighten anything with it.
    const std::string userFile = dir / "Parcelock.INI";
    WriteFile(userFile, "[System]\nAllowedContentCiphers=AES-256-CBC\n");
    // No files of defaults at all means no rules, so even Triple DES passes.
    const Enforcement none = ReadEnforcement({});
    std::string refusal;
    EXPECT_TRUE(ContentCipherAllowed(none, ContentCipherKind::TripleDesCbc, refusal));

    const std::string defaults = dir / "system.INI";
    WriteFile(defaults, "[System]\nAllowedContentCiphers=AES-256-CBC\nMinimumRsaBits=3072\n");
    const Enforcement enforced = ReadEnforcement({defaults});
    // An ASSERT, because the text compared next means something only if the call refused.
    ASSERT_FALSE(ContentCipherAllowed(enforced, ContentCipherKind::TripleDesCbc, refusal));
    EXPECT_EQ(refusal,
              "the content cipher DES-EDE3-CBC is not allowed by AllowedContentCiphers in " +
                  defaults);
    // The same string goes in again, so the equality below also shows that a new refusal replaces
    // the old text instead of being added to it.
    ASSERT_FALSE(ContentCipherAllowed(enforced, ContentCipherKind::Aes256Gcm, refusal));
    EXPECT_EQ(refusal,
              "the content cipher AES-256-GCM is not allowed by AllowedContentCiphers in " +
                  defaults);
    ASSERT_FALSE(RsaKeySizeAllowed(enforced, 2048, refusal));
    EXPECT_EQ(refusal, "the recipient's RSA key has 2048 bits, fewer than MinimumRsaBits=3072 in " +
                           defaults);

    // A name that is no cipher is named with every name there is.
    WriteFile(defaults, "[System]\nAllowedContentCiphers=AES-256-GCM, Blowfish\n");
    // enforced was read before the file was rewritten, so the new text needs a new
    // ReadEnforcement. The unknown name is quoted without the space that follows the comma in the
    // file, and the readable GCM stays allowed.
    const Enforcement typo = ReadEnforcement({defaults});
    EXPECT_TRUE(ContentCipherAllowed(typo, ContentCipherKind::Aes256Gcm, refusal));
    EXPECT_EQ(typo.problems,
              std::vector<std::string>{"AllowedContentCiphers in " + defaults +
                                       ": 'Blowfish' names no content cipher (AES-256-CBC, "
                                       "AES-256-GCM or DES-EDE3-CBC)"});
}

} // namespace
} // namespace parcelock
