#pragma once
// Values of tab-separated text files (the history, the known recipients): a
// tab, line break or backslash inside a value is escaped, so one line is one
// record and one tab one column.

#include <string>
#include <string_view>
#include <vector>

namespace parcelock {

// Tab, CR, LF and backslash as \t \r \n \\.
std::string EscapeTabSeparated(std::string_view value);
// The reverse; an unknown escape keeps its character, a lone final backslash stays.
std::string UnescapeTabSeparated(std::string_view value);
// The fields of a line (without its line feed), as they stand.
std::vector<std::string_view> SplitTabs(std::string_view line);

} // namespace parcelock
