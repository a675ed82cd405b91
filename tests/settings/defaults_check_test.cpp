// What the administrator's files of defaults hold that no program reads is
// said, so that a misspelt key or section does not silently mean no pin.

#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/defaults_check.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

struct CheckCase {
    const char* name;
    std::string text;
    std::vector<std::string> warnings; // each after "PATH line "
};

void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

class DefaultsCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(DefaultsCheck, SaysWhatIsNotRead)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of defaults count only when root's; the tests make them as root";
    }
    const CheckCase& c = GetParam();
    TempDir dir;
    const std::string file = dir / "Parcelock.INI";
    WriteFile(file, c.text);
    std::vector<std::string> expected;
    for (const std::string& warning : c.warnings) {
        expected.push_back(file + " line " + warning);
    }
    EXPECT_EQ(UnknownDefaultsSettings({dir / "missing.INI", file}), expected);
}

const CheckCase kCheckCases[] = {
    {"EveryKnownKey",
     "; the bank's settings\n# set by the administrator\n[System]\nCertificateFile=/x.cer\n"
     "DontShowAddExtension=1\nSaveLogAs=/l\nHistory=0\nContentCipher=AES-256-CBC\n"
     "RecipientFingerprint=aa\nInFile1=/a\nOutFile10=/b\n\n",
     {}},
    {"AnyLetterCase", "[system]\r\nrecipientFINGERPRINT=aa\r\n", {}},
    {"MisspeltKey",
     "[System]\nRecipientFingerprnt=3F:2A\nCertificateFile=/x.cer\n",
     {"2: unknown key RecipientFingerprnt in section [System]"}},
    {"MisspeltSection", "[Sytem]\nRecipientFingerprint=3F:2A\n", {"1: unknown section [Sytem]"}},
    {"SecondSystemSection",
     "[System]\nHistory=0\n[System]\nRecipientFingerprint=aa\n",
     {"3: a second section [System], which is not read"}},
    {"KeyBeforeAnySection",
     "RecipientFingerprint=aa\n[System]\n",
     {"1: key RecipientFingerprint outside any section"}},
    {"NoEqualsSign",
     "[System]\nRecipientFingerprint 3F:2A\n",
     {"2: not a key=value line: RecipientFingerprint 3F:2A"}},
    {"RecentFileWithoutNumber",
     "[System]\nInFile=/a\nInFileX=/b\n",
     {"2: unknown key InFile in section [System]", "3: unknown key InFileX in section [System]"}},
    {"Several",
     "[Sytem]\nA=1\n[System]\nB=2\n",
     {"1: unknown section [Sytem]", "4: unknown key B in section [System]"}},
};

INSTANTIATE_TEST_SUITE_P(Settings, DefaultsCheck, testing::ValuesIn(kCheckCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A file that cannot be used stops the run on its own; it gives no warnings,
// and neither does a file that is not the administrator's.
TEST(DefaultsCheckFiles, OnlyUsableFilesOfRootsAreLookedAt)
{
    TempDir dir;
    const std::string folder = dir / "folder.INI";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string planted = dir / "planted.INI";
    WriteFile(planted, "[Sytem]\n");
    // As any other user: not root's either.
    [[maybe_unused]] const int changed = ::chown(planted.c_str(), 65534, 65534);
    EXPECT_EQ(UnknownDefaultsSettings({folder, planted}), std::vector<std::string>{});
}

} // namespace
} // namespace parcelock
