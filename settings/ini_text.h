#pragma once
// The text of a settings file: finding a key's value and setting one key while
// every other byte stays as it was.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parcelock::ini {

// Blanks and tabs off both ends.
std::string_view TrimBlanks(std::string_view text);
bool HasLineBreakOrNul(std::string_view text);
bool IsValidSectionName(std::string_view section);
bool IsValidKeyName(std::string_view key);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// The value of key in the first section of that name (names in any letter
// case), or nothing. The value is trimmed of blanks, and when it then starts
// and ends with a double quote, the two quotes are dropped. CRs at the end of
// a line are part of its line ending, never of the value.
std::optional<std::string_view> FindValue(std::string_view content, std::string_view section,
                                          std::string_view key);

// content with the key set: its own line rewritten in place, a new line after
// the section's last key, or a new section at the end. A value that would not
// read back as given (blanks at either end, or a quote at both ends) is stored
// inside a pair of double quotes. value must hold no line break or NUL.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);

// What each line of content is, for telling an administrator what the
// programs will not read. Blank lines and comments (';' or '#' first) are left
// out; a line that is neither a section, a key nor one of those is Other.
struct OutlineLine {
    enum class Kind { Section, Key, Other };
    Kind kind = Kind::Other;
    std::size_t number = 0; // counted from 1
    std::string_view name;  // the section's or key's name, trimmed
};
std::vector<OutlineLine> Outline(std::string_view content);

// content without key in the first section of that name (every line of it
// there, so no later line of the key takes its place); unchanged when absent.
std::string WithoutKey(std::string_view content, std::string_view section, std::string_view key);

} // namespace parcelock::ini
