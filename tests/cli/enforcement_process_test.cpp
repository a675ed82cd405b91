// What the administrator's defaults enforce, as parcelock-encrypt shows it:
// a choice outside the allowed, --cert where only the administrator's
// recipient may be used and an enforcement value that cannot be read are
// usage errors (exit 2) before anything is written; a key too short refuses
// the recipient (exit 1, and the --json line says why); the user's own
// CertificateFile gives way to the administrator's. --key-transport oaep
// writes a message that openssl decrypts.

#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using test::ShellQuote;
using test::WriteFile;

struct EnforcedCase {
    const char* name;
    std::string defaults;     // beside the installed program; "$ADMIN": its certificate
    std::string userSettings; // the user's own file; "$USER": the user's certificate
    std::vector<std::string> options;
    int status;
    std::string said;         // in stderr; "$DEFAULTS": the administrator's file
    const char* keyTransport; // in the --json line; nullptr: no line
    bool forAdministrator;    // the output is for the administrator's certificate
};

void PrintTo(const EnforcedCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string Replaced(std::string text, const std::string& name, const std::string& value)
{
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
    }
    return text;
}

class Enforced : public EncryptProgram, public testing::WithParamInterface<EnforcedCase> {
protected:
    static void SetUpTestSuite()
    {
        EncryptProgram::SetUpTestSuite();
        s_admin = test::MakeCertificate(s_shared->path() / "keys", "admin",
                                        test::KeyKind::RsaOwnKey, "/CN=Administrator");
    }
    static inline test::TestCertificate s_admin;
};

TEST_P(Enforced, TheAdministratorsDefaultsDecide)
{
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "a file of defaults counts only when it is root's; the test makes it as root";
    }
    const EnforcedCase& c = GetParam();
    // Installed: a folder its user (nobody) may not write, holding the defaults.
    const fs::path installed = m_work.path() / "installed";
    const std::string program = InstallProgram(installed);
    const std::string defaults = (installed / "Parcelock.INI").string();
    WriteFile(defaults, "[System]\n" + Replaced(c.defaults, "$ADMIN", s_admin.der));
    const std::string home = Folder("home");
    fs::create_directories(home + "/.config/parcelock");
    WriteFile(home + "/.config/parcelock/Parcelock.INI",
              "[System]\n" + Replaced(c.userSettings, "$USER", s_recipient.der));
    const std::string folder = Folder("run");
    WriteFile(folder + "/source.bin", "plain");
    for (const std::string& path : {m_work.path().string(), s_shared->path().string(),
                                    (s_shared->path() / "keys").string(), installed.string()}) {
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
    }
    ASSERT_EQ(
        test::RunShell("chown -R nobody: " + ShellQuote(home) + " " + ShellQuote(folder)).status,
        0);
    std::string options;
    for (const std::string& option : c.options) {
        options += " " + ShellQuote(Replaced(option, "$USER", s_recipient.der));
    }
    const test::CommandResult run = test::RunShell(
        "(cd " + ShellQuote(folder) +
        " && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=" + ShellQuote(home) +
        " XDG_CONFIG_HOME= XDG_STATE_HOME= " + ShellQuote(program) + " --json" + options +
        " source.bin out >json.txt 2>err.txt)");
    const std::string json = test::ReadFile(folder + "/json.txt");
    const std::string err = test::ReadFile(folder + "/err.txt");

    EXPECT_EQ(run.status, c.status) << err;
    const std::string said = Replaced(c.said, "$DEFAULTS", defaults);
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(fs::exists(folder + "/out"), c.status == 0);
    if (c.keyTransport == nullptr) {
        EXPECT_EQ(json, "") << "a usage error records nothing";
    } else {
        EXPECT_NE(json.find(std::string("\"key_transport\":\"") + c.keyTransport + "\""),
                  std::string::npos)
            << json;
    }
    if (c.status == 0) {
        EXPECT_EQ(err, "");
        ExpectDecryptsTo(folder + "/out", "plain", c.forAdministrator ? s_admin : s_recipient);
        // The message names the transport it used, as openssl reads it.
        const test::CommandResult parsed = test::RunShell("openssl asn1parse -inform DER -in " +
                                                          ShellQuote(folder + "/out") + " 2>&1");
        EXPECT_EQ(parsed.output.find(":rsaesOaep") != std::string::npos,
                  std::string(c.keyTransport) == "RSAES-OAEP")
            << parsed.output;
    } else if (c.status == 1) {
        EXPECT_NE(json.find(said), std::string::npos) << "the --json line says why: " << json;
    }
}

const std::string kUserCertificate = "CertificateFile=$USER\n";

const EnforcedCase kEnforcedCases[] = {
    {"NothingEnforcedOaep",
     "",
     kUserCertificate,
     {"--key-transport", "oaep"},
     0,
     "",
     "RSAES-OAEP",
     false},
    {"NothingEnforcedDefaultPkcs1", "", kUserCertificate, {}, 0, "", "RSAES-PKCS1-v1_5", false},
    {"KeyTransportSetting",
     "KeyTransport=rsaes-oaep\n",
     kUserCertificate,
     {},
     0,
     "",
     "RSAES-OAEP",
     false},
    {"OptionBeforeSetting",
     "",
     kUserCertificate + "KeyTransport=RSAES-OAEP\n",
     {"--key-transport=pkcs1"},
     0,
     "",
     "RSAES-PKCS1-v1_5",
     false},
    {"UnknownKeyTransportSetting",
     "",
     kUserCertificate + "KeyTransport=OAEP-256\n",
     {},
     2,
     "parcelock-encrypt: unknown key transport 'OAEP-256' for KeyTransport in the settings "
     "(RSAES-OAEP or RSAES-PKCS1-v1_5)\n",
     nullptr,
     false},
    {"CipherOptionNotAllowed",
     "AllowedContentCiphers=AES-256-CBC\n",
     kUserCertificate,
     {"--cipher", "3des"},
     2,
     "parcelock-encrypt: the content cipher DES-EDE3-CBC is not allowed by AllowedContentCiphers "
     "in $DEFAULTS\n",
     nullptr,
     false},
    {"UsersCipherSettingNotAllowed",
     "AllowedContentCiphers=AES-256-CBC\n",
     kUserCertificate + "ContentCipher=DES-EDE3-CBC\n",
     {},
     2,
     "DES-EDE3-CBC is not allowed by AllowedContentCiphers in $DEFAULTS",
     nullptr,
     false},
    {"CipherAllowed",
     "AllowedContentCiphers=AES-256-CBC\n",
     kUserCertificate,
     {"--cipher", "aes256"},
     0,
     "",
     "RSAES-PKCS1-v1_5",
     false},
    {"KeyTransportNotAllowed",
     "AllowedKeyTransports=RSAES-OAEP\n",
     kUserCertificate,
     {},
     2,
     "the key transport RSAES-PKCS1-v1_5 is not allowed by AllowedKeyTransports in $DEFAULTS",
     nullptr,
     false},
    {"CertOptionRefused",
     "AllowUserRecipient=0\nCertificateFile=$ADMIN\n",
     "",
     {"--cert", "$USER"},
     2,
     "parcelock-encrypt: --cert is not allowed: AllowUserRecipient=0 in $DEFAULTS allows only "
     "the administrator's CertificateFile\n",
     nullptr,
     false},
    {"UsersCertificateFileIgnored",
     "AllowUserRecipient=0\nCertificateFile=$ADMIN\n",
     kUserCertificate,
     {},
     0,
     "",
     "RSAES-PKCS1-v1_5",
     true},
    {"KeyTooShort",
     "MinimumRsaBits=3072\n",
     kUserCertificate,
     {},
     1,
     "the recipient's RSA key has 2048 bits, fewer than MinimumRsaBits=3072 in $DEFAULTS",
     "RSAES-PKCS1-v1_5",
     false},
    {"ValueUnreadable",
     "AllowedKeyTransports=RSAES-OAEP, RSA-KEM\n",
     kUserCertificate,
     {"--key-transport", "oaep"},
     2,
     "parcelock-encrypt: the administrator's enforcement cannot be read: AllowedKeyTransports in "
     "$DEFAULTS: 'RSA-KEM' names no key transport",
     nullptr,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Enforced, testing::ValuesIn(kEnforcedCases),
                         [](const testing::TestParamInfo<EnforcedCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
