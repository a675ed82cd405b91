// Text made safe to show: control characters and broken UTF-8 become \xNN,
// bidirectional controls \uNNNN and a backslash \\; everything else stays as
// it is, and the original can be read back.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "base/printable.h"

namespace parcelock {
namespace {

void AppendUtf8(std::string& out, unsigned long value)
{
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xc0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (value & 0x3f));
    }
}

// What a reader of a message makes of it: \xNN is a byte, \uNNNN a character,
// \\ a backslash. Fails the test on any other backslash.
std::string ReadBack(const std::string& shown)
{
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            out += shown[i];
            continue;
        }
        // At the end of the text the kind is a NUL, so a lone final backslash matches no escape
        // and is reported as a failure.
        const char kind = i + 1 < shown.size() ? shown[i + 1] : '\0';
        const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : 0;
        if (kind == '\\') {
            out += '\\';
            // Steps over the second backslash so that it cannot begin another escape: two
            // backslashes followed by x1b read as one backslash and the plain letters x1b.
            ++i;
        } else if (digits != 0 && i + 2 + digits <= shown.size()) {
            // The length test before this ensures that all the digits are there: an \x1b that is
            // the whole text has 0 + 2 + 2 <= 4.
            const unsigned long value = std::stoul(shown.substr(i + 2, digits), nullptr, 16);
            if (kind == 'x') {
                // An \xNN restores one raw byte, not a character, so a cut sequence such as
                // \xe2\x82 comes back as the same two bytes.
                out += static_cast<char>(value);
            } else {
                AppendUtf8(out, value);
            }
            // Skips the kind letter and the digits, and the loop's own step covers the backslash:
            // 3 + 1 for the four characters of \x1b.
            i += 1 + digits;
        } else {
            ADD_FAILURE() << "a backslash that starts no escape at " << i << " in " << shown;
        }
    }
    return out;
}

// The texts are std::string because a row may contain a NUL; that row passes its length, 3, since
// a bare literal would end at the NUL.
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
        {"BackslashBeforeX", "C:\\x1b", "C:\\\\x1b"},
        {"BackslashAlone", "a\\b\\", "a\\\\b\\\\"},
        {"BackslashBeforeU", "\\u202e", "\\\\u202e"},
        {"LeftToRightEmbedding", "a\u202ab", "a\\u202ab"},
        {"RightToLeftOverride", "cod\u202eexe.dat", "cod\\u202eexe.dat"},
        {"EveryEmbeddingAndOverride", "\u202b\u202c\u202d", "\\u202b\\u202c\\u202d"},
        {"Isolates", "\u2066\u2067\u2068\u2069", "\\u2066\\u2067\\u2068\\u2069"},
        {"NeighboursOfTheBidiControlsStay", "\u2029\u202f\u2065\u206a", "\u2029\u202f\u2065\u206a"},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = EscapeControlCharacters(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ReadBack(shown), c.text) << "the original cannot be read back";
    }
}

// Text that looks like an escape and the character it stands for stay apart.
TEST(EscapeControlCharacters, LookAlikesShowDifferently)
{
    // A typed \x1b is shown with its backslash doubled, while the real escape character is shown
    // as \x1b with one; without the doubling both would look the same.
    const std::pair<std::string, std::string> pairs[] = {
        {"\\x1b", "\033"},
        {"\\x0a", "\n"},
        {"\\u202e", "\u202e"},
        {"\\\\", "\\"},
    };
    for (const auto& [written, character] : pairs) {
        SCOPED_TRACE(written);
        EXPECT_NE(EscapeControlCharacters(written), EscapeControlCharacters(character));
    }
}

TEST(EscapeMessageLine, KeepsOnlyTheFinalLineFeed)
{
    // A line feed inside the text is escaped, so one message cannot pass for two lines. Of two at
    // the end only the last survives, and a text without one does not gain one.
    const EscapeCase cases[] = {
        {"OneLine", "Error opening source file /a\033b. No such file\n",
         "Error opening source file /a\\x1bb. No such file\n"},
        {"ForgedLine", "File /x\n[12:00:00] done\n", "File /x\\x0a[12:00:00] done\n"},
        {"NoLineFeed", "a\rb", "a\\x0db"},
        {"OnlyALineFeed", "\n", "\n"},
        {"TwoAtTheEnd", "a\n\n", "a\\x0a\n"},
        {"WrittenEscape", "File /x\\x0a[12:00:00] done\n", "File /x\\\\x0a[12:00:00] done\n"},
        {"Empty", "", ""},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EscapeMessageLine(c.text), c.shown);
    }
}

} // namespace
} // namespace parcelock
