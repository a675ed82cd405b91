// Text made safe to show: control characters and broken UTF-8 become \xNN,
// everything else stays as it is.

#include <string>

#include <gtest/gtest.h>

#include "base/printable.h"

namespace parcelock {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(EscapeControlCharacters, ShowsControlCharactersAndBrokenBytesByValue)
{
    const EscapeCase cases[] = {
        {"Plain", "/home/kari/report.txt", "/home/kari/report.txt"},
        {"Empty", "", ""},
        {"Escape", "a\033[31mred\033[0m", "a\\x1b[31mred\\x1b[0m"},
        {"TabLineFeedReturn", "a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {"Delete", "x\x7fy", "x\\x7fy"},
        {"Nul", std::string("a\0b", 3), "a\\x00b"},
        {"Bell", "\a", "\\x07"},
        {"LastAsciiAndSpace", "~ !", "~ !"},
        {"NorwegianLetters", "Æøå/blåbær.dat", "Æøå/blåbær.dat"},
        {"ThreeAndFourBytes", "€ 𝄞", "€ 𝄞"},
        {"NoBreakSpaceStays", "a\u00a0b", "a\u00a0b"},
        {"C1Csi", "a\u009b2Jb", "a\\xc2\\x9b2Jb"},
        {"C1First", "\u0080", "\\xc2\\x80"},
        {"LoneCsiByte",
         "a\x9b"
         "2J",
         "a\\x9b2J"},
        {"Latin1Letter", "bl\xe5", "bl\\xe5"},
        {"TruncatedSequence", "\xe2\x82", "\\xe2\\x82"},
        {"Overlong", "\xc0\xaf", "\\xc0\\xaf"},
        {"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"PastUnicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"BackslashStays", "C:\\x1b", "C:\\x1b"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = EscapeControlCharacters(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(EscapeControlCharacters(shown), shown) << "escaping twice changed the text";
    }
}

TEST(EscapeMessageLine, KeepsOnlyTheFinalLineFeed)
{
    const EscapeCase cases[] = {
        {"OneLine", "Error opening source file /a\033b. No such file\n",
         "Error opening source file /a\\x1bb. No such file\n"},
        {"ForgedLine", "File /x\n[12:00:00] done\n", "File /x\\x0a[12:00:00] done\n"},
        {"NoLineFeed", "a\rb", "a\\x0db"},
        {"OnlyALineFeed", "\n", "\n"},
        {"TwoAtTheEnd", "a\n\n", "a\\x0a\n"},
        {"Empty", "", ""},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeMessageLine(c.text), c.shown);
    }
}

} // namespace
} // namespace parcelock
