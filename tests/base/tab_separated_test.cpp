// A value with tabs, line breaks or backslashes stays one field of one line,
// one a spreadsheet would take for a formula stays text, and each reads back
// as it was.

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

// What a spreadsheet would take for a formula is text after a quote, and a
// value that begins with the quote itself gets one more, so every value reads
// back as it was.
TEST(TabSeparated, QuotesWhatASpreadsheetWouldTakeForAFormula)
{
    const struct {
        const char* name;
        std::string value;
        std::string escaped;
    } cases[] = {
        {"Equals", "=HYPERLINK(\"http://x\";\"Klikk her\")",
         "'=HYPERLINK(\"http://x\";\"Klikk her\")"},
        {"Plus", "+47 22 00 00 00", "'+47 22 00 00 00"},
        {"Minus", "-1+1", "'-1+1"},
        {"Dash alone", "-", "'-"},
        {"At", "@SUM(A1)", "'@SUM(A1)"},
        {"Tab first", "\t=1+1", "'\\t=1+1"},
        {"CR first", "\r=1+1", "'\\r=1+1"},
        {"Quote first", "'=1+1", "''=1+1"},
        {"Quote alone", "'", "''"},
        {"Two quotes", "''", "'''"},
        {"Inside stays", "a=b+c-d@e'f", "a=b+c-d@e'f"},
        {"Space first", " =1", " =1"},
        {"Backslash first", "\\=1", "\\\\=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string escaped = EscapeTabSeparated(c.value);
        EXPECT_EQ(escaped, c.escaped);
        EXPECT_EQ(UnescapeTabSeparated(escaped), c.value);
    }
}

// A file written before the quotes came reads as it was written.
TEST(TabSeparated, AnUnquotedFormulaReadsAsItStands)
{
    EXPECT_EQ(UnescapeTabSeparated("=1+1"), "=1+1");
    EXPECT_EQ(UnescapeTabSeparated("-"), "-");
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
