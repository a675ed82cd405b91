#include "base/tab_separated.h"

namespace parcelock {
namespace {

// A spreadsheet that opens the file takes a cell beginning with one of these
// as a formula (a tab or CR may hide one); the quote makes it text. A value
// beginning with the quote itself gets one too, so that the reader may drop
// the first quote of every value.
bool NeedsQuote(std::string_view value)
{
    if (value.empty()) {
        return false;
    }
    const char first = value.front();
    return first == kTabSeparatedQuote ||
           std::string_view("=+-@\t\r").find(first) != std::string_view::npos;
}

} // namespace

std::string EscapeTabSeparated(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 1);
    if (NeedsQuote(value)) {
        out += kTabSeparatedQuote;
    }
    for (const char c : value) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string UnescapeTabSeparated(std::string_view value)
{
    if (!value.empty() && value.front() == kTabSeparatedQuote) {
        value.remove_prefix(1);
    }
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
    }
    return out;
}

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(tab + 1);
    }
}

} // namespace parcelock
