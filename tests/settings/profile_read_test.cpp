// Reading keys: name matching, defaults, line endings and which line counts.

#include <climits>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::TempDir;
using test::WriteFile;

// Checks what the profile's read functions return for a given file text. The string table and the
// int table each write one small file per case and read one key from it, with a default that shows
// when nothing was found. The string cases fix the rules for names, blanks, quotes and line
// endings, and the int cases build on them with rules for digits and range. The last two tests
// leave the tables and cover absent files and a file that changes between two reads.
struct StringCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::optional<std::string> expected; // nullopt: the default comes back
};

// Names the case in test output.
void PrintTo(const StringCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadString : public testing::TestWithParam<StringCase> {};

TEST_P(ReadString, GivesValueOrDefault)
{
    const StringCase& c = GetParam();
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    WriteFile(ini, c.content);
    // An expected empty string must come back as such: only nullopt stands for DEFAULT, so a key
    // that is present but empty is told from a missing one.
    EXPECT_EQ(GetProfileString(ini, c.section, c.key, "DEFAULT"), c.expected.value_or("DEFAULT"));
}

// FirstSectionWins has its Key only in the second [system], and the answer is the default:
// sections of one name are not merged. For quotes the order of steps matters: in
// QuotesKeepInnerBlanks the outer blanks and the CR go first, then one pair of quotes, which
// leaves the two blanks on either side of "padded". OnePairOnly starts as ""x"" and keeps "x" with
// its inner quotes. A single quote mark is not a pair and stays.
const StringCase kStringCases[] = {
    {"Plain", "[System]\nCertificateFile=/a/b.cer\n", "System", "CertificateFile", "/a/b.cer"},
    {"NamesIgnoreLetterCase", "[SYSTEM]\ncertificatefile=x\n", "System", "CertificateFile", "x"},
    {"BlanksAndTabsTrimmed", "  [ System ]  \n \tKey \t=  v a l \t\n", "System", "Key", "v a l"},
    {"GivenNamesTrimmed", "[System]\nKey=v\n", " System ", "Key\t", "v"},
    {"MissingSection", "[Other]\nKey=x\n", "System", "Key", std::nullopt},
    {"MissingKey", "[System]\nOther=x\n", "System", "Key", std::nullopt},
    {"KeyOfAnotherSection", "[Other]\nKey=1\n[System]\nX=2\n", "System", "Key", std::nullopt},
    {"KeyOfNextSectionNotSeen", "[System]\nX=2\n[Other]\nKey=1\n", "System", "Key", std::nullopt},
    {"KeyBeforeAnySection", "Key=x\n[System]\n", "System", "Key", std::nullopt},
    {"CrLfFile", "[System]\r\nKey=value\r\nNext=2\r\n", "System", "Key", "value"},
    {"CrLfLastLine", "[System]\r\nKey=value\r\n", "System", "Key", "value"},
    {"LastLineWithoutEnding", "[System]\nKey=end", "System", "Key", "end"},
    {"FirstKeyWins", "[System]\nKey=first\nkey=second\n", "System", "Key", "first"},
    {"FirstSectionWins", "[System]\nA=1\n[system]\nKey=late\n", "System", "Key", std::nullopt},
    {"CommentLineIgnored", "[System]\n;Key=commented\nKey=real\n", "System", "Key", "real"},
    {"OnlyCommentedKey", "[System]\n  ;Key=commented\n", "System", "Key", std::nullopt},
    {"LineWithoutEqualsIgnored", "[System]\nKey\nKey=v\n", "System", "Key", "v"},
    {"EmptyValueIsNotDefault", "[System]\nKey=\n", "System", "Key", ""},
    {"ValueMayHoldEquals", "[System]\nKey=a=b\n", "System", "Key", "a=b"},
    // One pair of double quotes around the value is dropped, and only that.
    {"QuotesDropped", "[System]\nCertificateFile=\"/path/x.cer\"\n", "System", "CertificateFile",
     "/path/x.cer"},
    {"QuotesKeepInnerBlanks", "[System]\nKey =  \"  padded \"  \r\n", "System", "Key", "  padded "},
    {"EmptyQuotes", "[System]\nKey=\"\"\n", "System", "Key", ""},
    {"OnePairOnly", "[System]\nKey=\"\"x\"\"\n", "System", "Key", "\"x\""},
    {"InnerQuoteKept", "[System]\nKey=\"a\"b\"\n", "System", "Key", "a\"b"},
    {"LoneQuoteKept", "[System]\nKey=\"\n", "System", "Key", "\""},
    {"OpeningQuoteOnlyKept", "[System]\nKey=\"a b\n", "System", "Key", "\"a b"},
    {"ClosingQuoteOnlyKept", "[System]\nKey=a b\"\n", "System", "Key", "a b\""},
    {"SingleQuotesKept", "[System]\nKey='x'\n", "System", "Key", "'x'"},
    // A CR left at the end of the file or of a line belongs to the line ending.
    {"LoneCrAtEndOfFile", "[System]\nKey=value\r", "System", "Key", "value"},
    {"CrsBeforeLineFeed", "[System]\nKey=value\r\r\nNext=2\n", "System", "Key", "value"},
    {"QuotedBeforeLoneCr", "[System]\nKey=\"x \"\r", "System", "Key", "x "},
    {"CrInsideValueKept", "[System]\nKey=a\rb\n", "System", "Key", "a\rb"},
    {"Utf8PassedThrough", "[System]\nKey=/hjem/\xC3\x86rlig/\xC3\xB8.cer\n", "System", "Key",
     "/hjem/\xC3\x86rlig/\xC3\xB8.cer"},
    {"Utf8MarkAtStart", "\xEF\xBB\xBF[System]\nKey=v\n", "System", "Key", "v"},
    {"EmptyFile", "", "System", "Key", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadString, testing::ValuesIn(kStringCases),
                         [](const testing::TestParamInfo<StringCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// One line of the [System] section and the number it should read as. A null line stands for a
// section that exists without the key.
struct IntCase {
    const char* name;
    const char* line; // nullptr: no such key
    int expected;
};

// Names the case in test output.
void PrintTo(const IntCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReadInt : public testing::TestWithParam<IntCase> {};

TEST_P(ReadInt, ReadsLeadingDigits)
{
    const IntCase& c = GetParam();
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    // The parentheses are needed because + binds tighter than ?:. Each line ends in CR LF, so a CR
    // taken as part of the value would show in the case with an empty value, which must give the
    // default.
    WriteFile(ini, std::string("[System]\r\n") + (c.line ? c.line : "Other=3") + "\r\n");
    // Section and key are given in lower case, unlike the file, so each case also depends on
    // matching without regard to case. Only the empty and the missing case expect the default 7,
    // so it cannot pass for a number that was read.
    EXPECT_EQ(GetProfileInt(ini, "system", "dontshowaddextension", 7), c.expected);
}

// Text without digits and text that is empty differ: "yes" and "-" give 0, while an empty value
// gives the default. Digits are read up to the first other character, so 12abc gives 12.
// 99999999999 does not fit a 32-bit int and stops at INT_MAX instead of wrapping round, and its
// negative stops at INT_MIN.
const IntCase kIntCases[] = {
    {"Plain", "DontShowAddExtension=1", 1},
    {"Zero", "DontShowAddExtension=0", 0},
    {"Negative", "DontShowAddExtension=-42", -42},
    {"PlusSign", "DontShowAddExtension=+8", 8},
    {"LeadingDigitsOnly", "DontShowAddExtension=12abc", 12},
    {"Blanks", "DontShowAddExtension =  9  ", 9},
    {"NoDigitsIsZero", "DontShowAddExtension=yes", 0},
    {"SignOnlyIsZero", "DontShowAddExtension=-", 0},
    {"EmptyIsDefault", "DontShowAddExtension=", 7},
    {"MissingIsDefault", nullptr, 7},
    {"TooLargeSaturates", "DontShowAddExtension=99999999999", INT_MAX},
    {"TooSmallSaturates", "DontShowAddExtension=-99999999999", INT_MIN},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadInt, testing::ValuesIn(kIntCases),
                         [](const testing::TestParamInfo<IntCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(ReadMissing, MissingFileOrFolderGivesDefaults)
{
    TempDir dir;
    // In the first path only the file is missing, in the second its folders are too. Both must
    // read alike, without an error reaching the caller.
    for (const std::string& ini : {(dir / "Parcelock.INI"), (dir / "no/such/Parcelock.INI")}) {
        EXPECT_EQ(GetProfileString(ini, "System", "Key", "fallback"), "fallback");
        // Without a default argument, a key that is not found reads as an empty string.
        EXPECT_EQ(GetProfileString(ini, "System", "Key"), "");
        EXPECT_EQ(GetProfileInt(ini, "System", "Key", 5), 5);
    }
    // A folder where the file should be reads as a missing file.
    EXPECT_EQ(GetProfileInt(dir.path().string(), "System", "Key", 5), 5);
}

TEST(ReadFresh, EveryReadSeesTheFileAsItIsNow)
{
    TempDir dir;
    // One Profile object serves both reads and is made before the file exists, so contents kept
    // from an earlier moment would show. The two texts are equally long, so a check of the file
    // size alone would not notice the change.
    const Profile profile((dir / "Parcelock.INI"));
    WriteFile(profile.path(), "[System]\nKey=one\n");
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "one");
    WriteFile(profile.path(), "[System]\nKey=two\n");
    EXPECT_EQ(profile.GetProfileString("System", "Key"), "two");
}

} // namespace
} // namespace parcelock
