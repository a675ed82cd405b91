// Writing a key again and again: what was written reads back exactly, and the
// file settles after the first write instead of growing.

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::TempDir;
using test::WriteFile;

// Checks that writing a value and reading it back gives the same string, and that writing it again
// changes no byte of the file. Each value in the table is tried on each starting layout, in a new
// folder every time. The values are chosen around the reader's habit of trimming blanks and
// dropping one pair of quotes, which the stored form has to withstand.
struct RewriteCase {
    const char* name;
    std::string value;
};

// Names the case in test output.
void PrintTo(const RewriteCase& c, std::ostream* os)
{
    *os << c.name;
}

class Rewrite : public testing::TestWithParam<RewriteCase> {};

// The layouts a hand-written file may give the key's line.
const char* const kLayouts[] = {
    "[System]\nKey=old\nNext=1\n",
    "[System]\r\n  Key  =   old  \r\nNext=1\r\n",
    "[System]\nKey=\"old\"\nNext=1",
    "[System]\nNext=1\n",
};

TEST_P(Rewrite, ReadsBackAsWrittenAndSettles)
{
    const RewriteCase& c = GetParam();
    // The layouts differ in line ending, blanks, quotes and a missing final line break. The last
    // has no Key line at all, so there the first write adds one and the later writes replace it.
    for (const char* layout : kLayouts) {
        TempDir dir;
        const std::string ini = (dir / "Parcelock.INI");
        WriteFile(ini, layout);
        ASSERT_TRUE(WriteProfileString(ini, "System", "Key", c.value)) << layout;
        // The first write may reformat the line, so the state after it, not the layout, is what
        // the three rewrites must reproduce.
        const std::optional<std::string> first = ReadIfPresent(ini);
        for (int again = 0; again < 3; ++again) {
            ASSERT_TRUE(WriteProfileString(ini, "System", "Key", c.value));
            EXPECT_EQ(ReadIfPresent(ini), first) << "rewrite " << again << " of " << layout;
        }
        EXPECT_EQ(GetProfileString(ini, "System", "Key", "DEFAULT"), c.value) << layout;
        // Next stands after, or in the last layout before, the written key and must survive all
        // four writes.
        EXPECT_EQ(GetProfileString(ini, "System", "Next"), "1") << layout;
    }
}

// EmptyQuotes is a value of two quote marks. Stored bare, the line Key="" would read back as an
// empty string, so the file has to hold more than the value itself. In the same way the three
// blanks of OnlyBlanks would be trimmed to nothing.
const RewriteCase kRewriteCases[] = {
    {"Plain", "/data/in.txt"},
    {"LeadingBlank", " /data/in.txt"},
    {"LeadingBlanksAndTab", " \t  x"},
    {"TrailingBlank", "/data/in.txt "},
    {"OnlyBlanks", "   "},
    {"Quoted", "\"/data/in.txt\""},
    {"QuotedWithBlanksOutside", " \"x\" "},
    {"DoubleQuoted", "\"\"x\"\""},
    {"EmptyQuotes", "\"\""},
    {"LoneQuote", "\""},
    {"Empty", ""},
    {"EqualsAndSemicolon", "a=b;c"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Rewrite, testing::ValuesIn(kRewriteCases),
                         [](const testing::TestParamInfo<RewriteCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
