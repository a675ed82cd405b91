// The ContentCipher setting: the three names in any letter case, the default
// when it is missing or empty, an unknown value reported rather than replaced,
// and an administrator's default read behind the user's file.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/content_cipher_setting.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

// Checks how the text of ContentCipher becomes a cipher, first as a bare string and then as read
// from settings files. The first test puts spellings through ContentCipherFromSetting and turns
// each of the three ciphers into text and back. The second writes a user's file and a file of
// defaults for each case and reads both through one Profile, so the expected result shows which
// file won as well as how its value was understood.
TEST(ContentCipherSetting, NamesTheThreeCiphersAndNothingElse)
{
    constexpr auto kAes = ContentCipherKind::Aes256Cbc;
    constexpr auto kGcm = ContentCipherKind::Aes256Gcm;
    constexpr auto kDes = ContentCipherKind::TripleDesCbc;
    struct Case {
        const char* value;
        std::optional<ContentCipherKind> kind;
    };
    // The whole text has to match apart from letter case: a trailing space or an added -HMAC gives
    // nullopt, as does the shorter AES-GCM. Empty text is no error and means Triple DES.
    for (const Case& c :
         {Case{"AES-256-CBC", kAes}, Case{"aes-256-cbc", kAes}, Case{"Aes-256-Cbc", kAes},
          Case{"DES-EDE3-CBC", kDes}, Case{"des-ede3-cbc", kDes}, Case{"", kDes},
          Case{"AES256", std::nullopt}, Case{"aes256", std::nullopt}, Case{"3des", std::nullopt},
          Case{"AES-128-CBC", std::nullopt}, Case{"AES-256-CBC ", std::nullopt},
          Case{"AES-256-CBC-HMAC", std::nullopt}, Case{"AES-256-GCM", kGcm},
          Case{"aes-256-gcm", kGcm}, Case{"aes256-gcm", std::nullopt},
          Case{"AES-128-GCM", std::nullopt}, Case{"AES-GCM", std::nullopt}}) {
        EXPECT_EQ(ContentCipherFromSetting(c.value), c.kind) << "'" << c.value << "'";
    }
    // Each cipher's own value reads back as that cipher.
    for (const ContentCipherKind kind : {kAes, kGcm, kDes}) {
        EXPECT_EQ(ContentCipherFromSetting(ContentCipherSettingValue(kind)), kind);
    }
    EXPECT_STREQ(ContentCipherSettingValue(kGcm), "AES-256-GCM");
    EXPECT_EQ(UnknownContentCipherText({std::nullopt, "AES-GCM"}),
              "unknown cipher 'AES-GCM' for ContentCipher in the settings (AES-256-CBC, "
              "AES-256-GCM or DES-EDE3-CBC)");
}

TEST(ContentCipherSetting, ReadsTheUsersFileThenTheAdministratorsDefaults)
{
    const TempDir folder;
    const std::string user = folder / "Parcelock.INI";
    const std::string administrator = folder / "etc-Parcelock.INI";
    // Built once, before either file is written, and used for every case, so each read has to see
    // what the files hold at that moment.
    const Profile profile(user, {administrator});
    struct Case {
        const char* name;
        const char* user;
        const char* administrator;
        std::optional<ContentCipherKind> kind;
        // The text as found, with its letter case kept but enclosing quotes removed; empty when
        // the key is in neither file, although kind is then Triple DES.
        const char* value;
    };
    const Case cases[] = {
        {"neither", "", "", ContentCipherKind::TripleDesCbc, ""},
        {"administrator's", "[System]\nCertificateFile=/r.cer\n",
         "[System]\nContentCipher=AES-256-CBC\n", ContentCipherKind::Aes256Cbc, "AES-256-CBC"},
        {"user's wins", "[system]\ncontentcipher = des-ede3-cbc\n",
         "[System]\nContentCipher=AES-256-CBC\n", ContentCipherKind::TripleDesCbc, "des-ede3-cbc"},
        {"quoted", "[System]\nContentCipher=\"AES-256-CBC\"\n", "", ContentCipherKind::Aes256Cbc,
         "AES-256-CBC"},
        {"unknown in the defaults", "", "[System]\nContentCipher=Blowfish\n", std::nullopt,
         "Blowfish"},
        {"other section", "[Other]\nContentCipher=AES-256-CBC\n", "",
         ContentCipherKind::TripleDesCbc, ""},
        {"administrator's GCM", "", "[System]\nContentCipher=AES-256-GCM\n",
         ContentCipherKind::Aes256Gcm, "AES-256-GCM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(user, c.user);
        // Both files are rewritten for each case, even with empty text, so no key is left over
        // from the case before.
        WriteFile(administrator, c.administrator);
        const ContentCipherChoice choice = ReadContentCipherSetting(profile);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.value, c.value);
    }
}

} // namespace
} // namespace parcelock
