// parcelock-encrypt's content cipher: --cipher, else ContentCipher in the
// settings, else Triple DES; an unknown name is a usage error, never a fallback.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/encrypt_program.h"

namespace parcelock {
namespace {

using namespace test;

// The content cipher a message names, as openssl spells it; empty when none.
std::string ContentCipherOf(const std::string& message)
{
    // Standard error is joined to the output and the exit status is not looked at. If openssl is
    // absent or the file cannot be parsed, no name is found and the result is empty.
    const CommandResult parsed =
        RunShell("openssl asn1parse -inform DER -in " + ShellQuote(message) + " 2>&1");
    // The colon and the line feed around the name make it match as the whole last field of an
    // asn1parse line, not as part of a longer word.
    for (const char* name : {"des-ede3-cbc", "aes-256-cbc", "aes-256-gcm"}) {
        if (parsed.output.find(std::string(":") + name + "\n") != std::string::npos) {
            return name;
        }
    }
    // An empty result equals no cipher in the case table, so an unreadable message fails the
    // caller's comparison.
    return "";
}

// One way of choosing the cipher and the result it must give. For the setting, nullptr and ""
// differ: the first writes no settings file, the second writes the key with nothing after the
// equals sign.
struct CipherCase {
    const char* name;
    std::vector<std::string> options;
    const char* setting; // ContentCipher's value beside the program; nullptr: no such key
    const char* cipher;  // the message's content cipher, as openssl names it
};

void PrintTo(const CipherCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one EncryptProgram already has.
class CipherChoice : public EncryptProgram, public testing::WithParamInterface<CipherCase> {};

TEST_P(CipherChoice, TheOptionElseTheSettingElseTripleDes)
{
    const CipherCase& c = GetParam();
    // The settings are read from the program's own folder, so the case runs a program installed in
    // a folder of its own, where it can place or omit Parcelock.INI.
    const fs::path programFolder = m_work.path() / "installed";
    const std::string program = InstallProgram(programFolder);
    if (c.setting != nullptr) {
        WriteFile((programFolder / "Parcelock.INI").string(),
                  std::string("[System]\nContentCipher=") + c.setting + "\n");
    }
    const std::string folder = Folder("run");
    fs::create_directory(folder + "/out");
    const std::string plain = test::PatternBytes(70000, 9);
    WriteFile(folder + "/a.bin", plain);

    // Both ways of running must choose alike. Batch mode forms its output name from the source,
    // a.bin plus .encrypt, so the one-file run names the same target and the checks below serve
    // both.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "one file");
        std::vector<std::string> arguments{"--force", "--cert", s_recipient.der};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        if (batch) {
            arguments.insert(arguments.end(), {"--output-dir", "out", "a.bin"});
        } else {
            arguments.insert(arguments.end(), {"a.bin", "out/a.bin.encrypt"});
        }
        const ProcessResult run = RunProgram(program, arguments, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ContentCipherOf(folder + "/out/a.bin.encrypt"), c.cipher);
        ExpectDecryptsTo(folder + "/out/a.bin.encrypt", plain, s_recipient);
        // Without this, the batch round could pass its checks on the message left by the one-file
        // round.
        fs::remove(folder + "/out/a.bin.encrypt");
    }
}

// The option is looked at first, so a bad setting behind it does no harm:
// OptionBeforeUnknownSetting gives aes256 with Blowfish in the settings and still succeeds, while
// Blowfish alone is refused in the test below.
const CipherCase kCipherCases[] = {
    {"Default", {}, nullptr, "des-ede3-cbc"},
    {"OptionAes", {"--cipher", "aes256"}, nullptr, "aes-256-cbc"},
    {"OptionTripleDes", {"--cipher=3des"}, nullptr, "des-ede3-cbc"},
    {"SettingAes", {}, "AES-256-CBC", "aes-256-cbc"},
    {"SettingAesAnyCase", {}, "aes-256-Cbc", "aes-256-cbc"},
    {"SettingTripleDes", {}, "DES-EDE3-CBC", "des-ede3-cbc"},
    {"SettingEmpty", {}, "", "des-ede3-cbc"},
    {"OptionBeforeSetting", {"--cipher", "3des"}, "AES-256-CBC", "des-ede3-cbc"},
    {"OptionBeforeUnknownSetting", {"--cipher", "aes256"}, "Blowfish", "aes-256-cbc"},
    {"OptionGcm", {"--cipher", "aes256-gcm"}, nullptr, "aes-256-gcm"},
    {"SettingGcm", {}, "AES-256-GCM", "aes-256-gcm"},
    {"SettingGcmAnyCase", {}, "aes-256-Gcm", "aes-256-gcm"},
    {"OptionGcmBeforeSetting", {"--cipher=aes256-gcm"}, "DES-EDE3-CBC", "aes-256-gcm"},
    {"OptionBeforeGcmSetting", {"--cipher", "3des"}, "AES-256-GCM", "des-ede3-cbc"},
};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Cases, CipherChoice, testing::ValuesIn(kCipherCases),
                         [](const testing::TestParamInfo<CipherCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// An unknown cipher is a usage error that names the value, never a fallback.
TEST_F(EncryptProgram, AnUnknownCipherIsAUsageError)
{
    const fs::path programFolder = m_work.path() / "installed";
    const std::string program = InstallProgram(programFolder);
    // Blowfish stays in the settings for the three cases. The last one must complain about aes128
    // and --cipher instead, which shows that the option is judged before the setting.
    WriteFile((programFolder / "Parcelock.INI").string(), "[System]\nContentCipher=Blowfish\n");
    const std::string folder = Folder("run");
    WriteFile(folder + "/a.bin", "plain");
    const std::string tryHelp = "\nTry 'parcelock-encrypt --help' for more information.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"a.bin", "a.encrypt"},
         "unknown cipher 'Blowfish' for ContentCipher in the settings (AES-256-CBC, AES-256-GCM "
         "or DES-EDE3-CBC)"},
        {{"--output-dir", ".", "a.bin"},
         "unknown cipher 'Blowfish' for ContentCipher in the settings (AES-256-CBC, AES-256-GCM "
         "or DES-EDE3-CBC)"},
        {{"--cipher", "aes128", "a.bin", "a.encrypt"},
         "unknown cipher 'aes128' for --cipher (aes256, aes256-gcm or 3des)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A valid certificate and an existing source leave the cipher as the only thing to
        // complain about.
        std::vector<std::string> arguments{"--cert", s_recipient.der};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProcessResult run = RunProgram(program, arguments, folder);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "parcelock-encrypt: " + c.error + tryHelp);
        EXPECT_EQ(run.out, "");
        // The refusal must come before a target or temporary file is made.
        EXPECT_EQ(ListFolder(folder), Names{"a.bin"});
    }
}

} // namespace
} // namespace parcelock
