#pragma once
// Values of tab-separated text files (the history, the known recipients): a
// tab, line break or backslash inside a value is escaped, so one line is one
// record and one tab one column; and a value that a spreadsheet would take for
// a formula is made text by a leading quote.

#include <string>
#include <string_view>
#include <vector>

namespace parcelock {

// Put before a value that begins with '=', '+', '-', '@', a tab, a CR or itself.
inline constexpr char kTabSeparatedQuote = '\'';

// Tab, CR, LF and backslash as \t \r \n \\, after kTabSeparatedQuote where
// the value needs it.
std::string EscapeTabSeparated(std::string_view value);
// The reverse: a first kTabSeparatedQuote is dropped; an unknown escape keeps
// its character, a lone final backslash stays.
std::string UnescapeTabSeparated(std::string_view value);
// The fields of a line (without its line feed), as they stand.
std::vector<std::string_view> SplitTabs(std::string_view line);

} // namespace parcelock
