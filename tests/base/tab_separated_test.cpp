// A value with tabs, line breaks or backslashes stays one field of one line,
// and reads back as it was.

#include "base/tab_separated.h"

#include <gtest/gtest.h>

#include <string>

namespace parcelock {
namespace {

TEST(TabSeparated, EscapesWhatWouldBreakALineAndReadsItBack)
{
    const struct {
        const char* name;
        std::string value;
        std::string escaped;
    } cases[] = {
        {"Plain", "Banken ASA", "Banken ASA"},
        {"Tab", "a\tb", "a\\tb"},
        {"LineBreaks", "a\r\nb\n", "a\\r\\nb\\n"},
        {"Backslash", "C:\\n\\t", "C:\\\\n\\\\t"},
        {"Empty", "", ""},
        {"Utf8", "Ærlig Øl Å", "Ærlig Øl Å"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string escaped = EscapeTabSeparated(c.value);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_EQ(escaped.find_first_of("\t\r\n"), std::string::npos);
        EXPECT_EQ(UnescapeTabSeparated(escaped), c.value);
    }
}

TEST(TabSeparated, UnknownEscapesAndALoneBackslashKeepTheirCharacters)
{
    EXPECT_EQ(UnescapeTabSeparated("a\\qb"), "aqb");
    EXPECT_EQ(UnescapeTabSeparated("end\\"), "end\\");
}

TEST(TabSeparated, SplitKeepsEmptyFields)
{
    const auto fields = SplitTabs("a\t\tc\t");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], "a");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "c");
    EXPECT_EQ(fields[3], "");
    EXPECT_EQ(SplitTabs("").size(), 1u);
}

} // namespace
} // namespace parcelock
