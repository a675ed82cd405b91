// What the administrator's defaults enforce, as parcelock-encrypt shows it:
// a choice outside the allowed, --cert where only the administrator's
// recipient may be used and an enforcement value that cannot be read are
// usage errors (exit 2) before anything is written; a key too short refuses
// the recipient (exit 1, and the --json line says why); the user's own
// CertificateFile gives way to the administrator's. --key-transport oaep
// writes a message that openssl decrypts. --check shows the same.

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

// Runs the program as an unprivileged user beside a defaults file made by root, then checks its
// exit status, messages, JSON line and output file. Each row of cases holds the two settings
// files, the options and the expected results; the parameterised test hands them to Run, which
// installs the program, writes the files, sets modes and ownership and returns an Outcome. The
// $-names in a row stay plain text until then, because the certificates and folders get their
// paths only while the suite runs. A second, unparameterised test uses the same fixture for
// --check. Both need root and skip without it.
struct EnforcedCase {
    const char* name;
    std::string defaults;     // beside the installed program; "$ADMIN": its certificate
    std::string userSettings; // the user's own file; "$USER": the user's certificate
    std::vector<std::string> options;
    // Also decides which checks apply: 0 expects an output file that decrypts, 1 expects the
    // reason in the JSON line too, and any status but 0 expects no output file.
    int status;
    std::string said;         // in stderr; "$DEFAULTS": the administrator's file
    // Must be set in a row with status 0, because the test then builds a std::string from it.
    const char* keyTransport; // in the --json line; nullptr: no line
    // Read only when status is 0, to pick the key that must decrypt the output.
    bool forAdministrator;    // the output is for the administrator's certificate
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnforcedCase. A failing case is then shown by its name.
void PrintTo(const EnforcedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Replaces every occurrence of name. Precondition: name is not empty and value does not contain
// it, or the loop would not end.
std::string Replaced(std::string text, const std::string& name, const std::string& value)
{
    // The search starts from the beginning after each replacement. With name "$USER" and value
    // "/k/u.der", "CertificateFile=$USER" becomes "CertificateFile=/k/u.der", and the next find
    // returns npos.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name)) {
        text.replace(at, name.size(), value);
    }
    return text;
}

// The program installed in a folder its user (nobody) may not write, with
// the administrator's defaults beside it, run as nobody with a home of its own.
class AsNobody : public EncryptProgram {
protected:
    static void SetUpTestSuite()
    {
        // Comes first because it creates s_shared and its keys folder, where the second
        // certificate goes. This function hides the base one, so GoogleTest would not call that by
        // itself.
        EncryptProgram::SetUpTestSuite();
        s_admin = test::MakeCertificate(s_shared->path() / "keys", "admin",
                                        test::KeyKind::RsaOwnKey, "/CN=Administrator");
    }

    // The paths are returned along with the results because the program's messages quote them, and
    // a test can build the expected text only after the run.
    struct Outcome {
        int status = -1;
        std::string out;
        std::string err;
        std::string folder;   // where it ran
        std::string defaults; // the administrator's file
        std::string user;     // the user's own file
    };

    // defaults and userSettings after "[System]", with $ADMIN and $USER for
    // the certificates; arguments after the program's name, already quoted.
    Outcome Run(const std::string& defaults, const std::string& userSettings,
                const std::string& arguments, mode_t defaultsMode = 0644)
    {
        Outcome outcome;
        // The same folders serve every Run within one test, so a later call replaces the program
        // and settings of the earlier one. An Outcome's texts are copies and stay valid, but its
        // paths then lead to the newer files.
        const fs::path installed = m_work.path() / "installed";
        const std::string program = InstallProgram(installed);
        outcome.defaults = (installed / "Parcelock.INI").string();
        WriteFile(outcome.defaults, "[System]\n" + Expanded(defaults));
        // Set explicitly, since the mode of a newly created file depends on the umask. A caller
        // passes 0666 to get defaults that anyone may change.
        EXPECT_EQ(::chmod(outcome.defaults.c_str(), defaultsMode), 0);
        const std::string home = Folder("home");
        fs::create_directories(home + "/.config/parcelock");
        outcome.user = home + "/.config/parcelock/Parcelock.INI";
        WriteFile(outcome.user, "[System]\n" + Expanded(userSettings));
        outcome.folder = Folder("run");
        WriteFile(outcome.folder + "/source.bin", "plain");
        // The program runs as nobody, who must be able to pass through these folders to reach the
        // program, the settings and the certificates. Mode 0755 gives that without write access,
        // so the installed folder stays closed to its user.
        for (const std::string& path : {m_work.path().string(), s_shared->path().string(),
                                        (s_shared->path() / "keys").string(), installed.string()}) {
            EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
        }
        // Comes after the files in both folders are written, so that -R hands them over too. The
        // installed folder is left out and keeps its owner.
        EXPECT_EQ(test::RunShell("chown -R nobody: " + ShellQuote(home) + " " +
                                 ShellQuote(outcome.folder))
                      .status,
                  0);
        // The redirections stand inside the parentheses after cd, so both files land in the run
        // folder. setpriv and env each replace themselves with the next command, so the status is
        // the program's own once it has started. --clear-groups drops the supplementary groups of
        // root, and the XDG assignments keep the caller's values from the program.
        outcome.status =
            test::RunShell("(cd " + ShellQuote(outcome.folder) +
                           " && setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=" +
                           ShellQuote(home) + " XDG_CONFIG_HOME= XDG_STATE_HOME= " +
                           ShellQuote(program) + " " + arguments + " >json.txt 2>err.txt)")
                .status;
        outcome.out = test::ReadFile(outcome.folder + "/json.txt");
        outcome.err = test::ReadFile(outcome.folder + "/err.txt");
        return outcome;
    }

    // $ADMIN is replaced first and $USER in the result, so the path of the administrator's
    // certificate must not itself contain "$USER".
    static std::string Expanded(const std::string& text)
    {
        return Replaced(Replaced(text, "$ADMIN", s_admin.der), "$USER", s_recipient.der);
    }

    static inline test::TestCertificate s_admin;
};

// The parameter comes from a separate interface so that AsNobody itself stays a plain fixture,
// usable with TEST_F.
class Enforced : public AsNobody, public testing::WithParamInterface<EnforcedCase> {};

TEST_P(Enforced, TheAdministratorsDefaultsDecide)
{
    // Run also needs root to give folders to nobody and to change the user.
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "a file of defaults counts only when it is root's; the test makes it as root";
    }
    const EnforcedCase& c = GetParam();
    std::string options;
    for (const std::string& option : c.options) {
        // Expanded before quoting, so that the quotes enclose the final path. The options "--cert"
        // and "$USER" become two quoted words, each with a leading space; without options the
        // arguments are "--json source.bin out".
        options += " " + ShellQuote(Expanded(option));
    }
    const Outcome run = Run(c.defaults, c.userSettings, "--json" + options + " source.bin out");
    const std::string& folder = run.folder;
    const std::string& json = run.out;
    const std::string& err = run.err;

    EXPECT_EQ(run.status, c.status) << err;
    const std::string said = Replaced(c.said, "$DEFAULTS", run.defaults);
    // An empty text is found at position 0, so this check demands nothing of a row without a
    // message; for status 0 the silence of stderr is checked further down.
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(fs::exists(folder + "/out"), c.status == 0);
    if (c.keyTransport == nullptr) {
        EXPECT_EQ(json, "") << "a usage error records nothing";
    } else {
        // The closing quote is part of the searched text, so a longer name that merely begins with
        // the expected one does not match.
        EXPECT_NE(json.find(std::string("\"key_transport\":\"") + c.keyTransport + "\""),
                  std::string::npos)
            << json;
    }
    if (c.status == 0) {
        EXPECT_EQ(err, "");
        // The ASSERT inside this helper returns only from the helper, so the check of the
        // message's structure below still runs after a failed decryption.
        ExpectDecryptsTo(folder + "/out", "plain", c.forAdministrator ? s_admin : s_recipient);
        // The message names the transport it used, as openssl reads it.
        const test::CommandResult parsed = test::RunShell("openssl asn1parse -inform DER -in " +
                                                          ShellQuote(folder + "/out") + " 2>&1");
        // Compares two booleans, so it fails both when OAEP is expected but absent and when PKCS
        // #1 v1.5 is expected but OAEP is named.
        EXPECT_EQ(parsed.output.find(":rsaesOaep") != std::string::npos,
                  std::string(c.keyTransport) == "RSAES-OAEP")
            << parsed.output;
    } else if (c.status == 1) {
        // Searches the raw JSON text, so the message of a row with status 1 must have no character
        // that JSON escapes, such as a double quote or a line break.
        EXPECT_NE(json.find(said), std::string::npos) << "the --json line says why: " << json;
    }
}

// Ends with a line break so that rows can append further settings. It must be defined before the
// table, which copies it during initialisation in order of definition.
const std::string kUserCertificate = "CertificateFile=$USER\n";

// Rows with status 2 have nullptr as key transport, while KeyTooShort with status 1 still names
// one. KeyTransportNotAllowed passes no option: the default, RSAES-PKCS1-v1_5, is itself outside
// the allowed list.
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
    {"GcmOptionNotAllowed",
     "AllowedContentCiphers=AES-256-CBC, DES-EDE3-CBC\n",
     kUserCertificate,
     {"--cipher", "aes256-gcm"},
     2,
     "parcelock-encrypt: the content cipher AES-256-GCM is not allowed by AllowedContentCiphers "
     "in $DEFAULTS\n",
     nullptr,
     false},
    {"UsersGcmSettingNotAllowed",
     "AllowedContentCiphers=AES-256-CBC\n",
     kUserCertificate + "ContentCipher=AES-256-GCM\n",
     {},
     2,
     "AES-256-GCM is not allowed by AllowedContentCiphers in $DEFAULTS",
     nullptr,
     false},
    {"GcmAllowed",
     "AllowedContentCiphers=AES-256-GCM\n",
     kUserCertificate,
     {"--cipher", "aes256-gcm", "--key-transport", "oaep"},
     0,
     "",
     "RSAES-OAEP",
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
                             // The name becomes the last part of the test's name, so it must be
                             // unique in the table and consist of letters, digits and underscores.
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock

namespace parcelock {
namespace {

// --check shows where each setting came from, the administrator's pin and
// what is enforced, and refuses what a run would refuse.
TEST_F(AsNobody, CheckShowsTheAdministratorsSettings)
{
    if (::geteuid() != 0) {
        GTEST_SKIP()
            << "a file of defaults counts only when it is root's; the test makes it as root";
    }
    const test::CommandResult fingerprint = test::RunShell(
        "openssl x509 -inform DER -noout -fingerprint -sha256 -in " + ShellQuote(s_admin.der));
    // Takes what follows the '=' up to the end, including the line break openssl prints. That
    // break ends the RecipientFingerprint line below; if it were trimmed, AllowedContentCiphers
    // would run on in the same line.
    const std::string pin = fingerprint.output.substr(fingerprint.output.find('=') + 1);
    const std::string defaults = "AllowUserRecipient=0\nCertificateFile=$ADMIN\n"
                                 "RecipientFingerprint=" +
                                 pin + "AllowedContentCiphers=AES-256-CBC\nMinimumRsaBits=2048\n";
    // Both files name a certificate, and the administrator's must win. The cipher is in lower case
    // to show that the settings list keeps the user's spelling, while the resolved cipher appears
    // as AES-256-CBC.
    const std::string user = "CertificateFile=$USER\nContentCipher=aes-256-cbc\n";

    const Outcome check = Run(defaults, user, "--check");
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    // The std::string wrappers give all elements one type, which a braced list in a range-for
    // needs. Entries spanning several lines also check that those lines follow one another.
    for (const std::string& line : {
             "  CertificateFile=" + s_admin.der + " (program folder, " + check.defaults + ")\n",
             "  ContentCipher=aes-256-cbc (user's, " + check.user + ")\n",
             "  AllowUserRecipient=0 (program folder, " + check.defaults + ")\n",
             std::string("  name:        Administrator\n"),
             std::string("  pin state:   administrator's pin\n"),
             std::string("content cipher: AES-256-CBC\nkey transport: RSAES-PKCS1-v1_5\n"),
             std::string("enforced:\n  RecipientFingerprint="),
             "  AllowedContentCiphers=AES-256-CBC (" + check.defaults + ")\n",
             "  MinimumRsaBits=2048 (" + check.defaults + ")\n",
             std::string("a run would go on\n"),
         }) {
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "\nin:\n" << check.out;
    }
    EXPECT_EQ(check.out.find("note: Triple DES"), std::string::npos) << "no note for AES";

    const Outcome refused = Run(defaults, user, "--check --cipher 3des");
    // --check reports the refusal with 1, whereas an actual run with a cipher that is not allowed
    // exits with 2, as in CipherOptionNotAllowed.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find("a run would not go on\n"), std::string::npos) << refused.out;
    EXPECT_NE(refused.err.find("the content cipher DES-EDE3-CBC is not allowed by "
                               "AllowedContentCiphers in " +
                               refused.defaults),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(refused.folder + "/out"));

    // Defaults that anyone may change cannot be used: the run would stop, and
    // the reason is said once although both the settings and the recipient
    // check run into it.
    const Outcome unusable = Run(defaults, user, "--check", 0666);
    EXPECT_EQ(unusable.status, 1);
    EXPECT_NE(unusable.out.find("a run would not go on\n"), std::string::npos) << unusable.out;
    const std::string reason =
        "the administrator's settings file " + unusable.defaults + " cannot be used: ";
    const std::size_t first = unusable.err.find(reason);
    EXPECT_NE(first, std::string::npos) << unusable.err;
    // Starts one past the first hit, so any repetition is found. If there was no hit, npos + 1
    // wraps to 0 and this check passes; the one above reports the failure.
    EXPECT_EQ(unusable.err.find(reason, first + 1), std::string::npos) << unusable.err;
}

} // namespace
} // namespace parcelock
