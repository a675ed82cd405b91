#include "ini_text.h"

#include <algorithm>
#include <vector>

namespace parcelock::ini {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// One line of the file as offsets into its text: [begin, textEnd) is the line
// without its terminator, [textEnd, end) the terminator (LF, CR LF or none).
struct Line {
    std::size_t begin = 0;
    std::size_t textEnd = 0;
    std::size_t end = 0;
};

std::vector<Line> SplitLines(std::string_view content)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < content.size()) {
        const std::size_t lf = content.find('\n', begin);
        Line line;
        line.begin = begin;
        line.end = (lf == std::string_view::npos) ? content.size() : lf + 1;
        line.textEnd = (lf == std::string_view::npos) ? content.size() : lf;
        // CR LF ends a line, and so does a CR left alone at the end of a line
        // or of the file: no CR there belongs to the text.
        while (line.textEnd > begin && content[line.textEnd - 1] == '\r') {
            --line.textEnd;
        }
        lines.push_back(line);
        begin = line.end;
    }
    if (!lines.empty() && content.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
        lines.front().begin = std::min(kUtf8Mark.size(), lines.front().textEnd);
    }
    return lines;
}

// The line ending a new line gets: the one the file already uses.
std::string_view LineEndingOf(std::string_view content)
{
    const std::size_t lf = content.find('\n');
    if (lf != std::string_view::npos && lf > 0 && content[lf - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

// A value reads without one pair of double quotes around it, so a value that
// starts and ends with a quote, or that has blanks at either end (which the
// reader trims), is stored inside an extra pair.
bool IsQuoted(std::string_view value)
{
    return value.size() >= 2 && value.front() == '"' && value.back() == '"';
}

bool NeedsQuotes(std::string_view value)
{
    return IsQuoted(value) || (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
}

std::string_view Unquoted(std::string_view value)
{
    return IsQuoted(value) ? value.substr(1, value.size() - 2) : value;
}

void AppendStored(std::string& out, std::string_view value)
{
    if (NeedsQuotes(value)) {
        out.append(1, '"').append(value).append(1, '"');
    } else {
        out.append(value);
    }
}

// True when the line that ends at lineEnd has its LF.
bool EndsWithLineFeed(std::string_view content, std::size_t lineEnd)
{
    return lineEnd > 0 && content[lineEnd - 1] == '\n';
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
    // Offset within the line's text where the value starts (after "=" and blanks).
    std::size_t valueOffset = 0;
};

ParsedLine ParseLine(std::string_view text)
{
    ParsedLine parsed;
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';') {
        return parsed;
    }
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            parsed.kind = LineKind::Section;
            parsed.name = TrimBlanks(trimmed.substr(1, close - 1));
            return parsed;
        }
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = TrimBlanks(text.substr(0, equals));
    std::size_t valueStart = equals + 1;
    while (valueStart < text.size() && IsBlank(text[valueStart])) {
        ++valueStart;
    }
    parsed.valueOffset = valueStart;
    parsed.value = TrimBlanks(text.substr(valueStart));
    return parsed;
}

// Where a key of a section stands in the file. Only the first section of the
// name counts, and within it the first line of the key.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t keyLine = 0;     // the key's line, when found
    std::size_t valueBegin = 0;  // file offset of the key's value, when found
    std::string_view value;      // the key's value, trimmed and unquoted, when found
    std::size_t insertAfter = 0; // the section's last key line, or its header
};

Location Locate(std::string_view content, const std::vector<Line>& lines, std::string_view section,
                std::string_view key)
{
    Location where;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::string_view text = content.substr(line.begin, line.textEnd - line.begin);
        const ParsedLine parsed = ParseLine(text);
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                break;
            }
            if (EqualsIgnoringCase(parsed.name, section)) {
                inSection = true;
                where.sectionFound = true;
                where.insertAfter = i;
            }
        } else if (inSection && parsed.kind == LineKind::Key) {
            where.insertAfter = i;
            if (EqualsIgnoringCase(parsed.name, key)) {
                where.keyFound = true;
                where.keyLine = i;
                where.valueBegin = line.begin + parsed.valueOffset;
                where.value = Unquoted(parsed.value);
                break;
            }
        }
    }
    return where;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<OutlineLine> Outline(std::string_view content)
{
    std::vector<OutlineLine> outline;
    std::size_t number = 0;
    for (const Line& line : SplitLines(content)) {
        ++number;
        const std::string_view text = content.substr(line.begin, line.textEnd - line.begin);
        const std::string_view trimmed = TrimBlanks(text);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') {
            continue;
        }
        const ParsedLine parsed = ParseLine(text);
        OutlineLine entry;
        entry.number = number;
        entry.name = parsed.kind == LineKind::Other ? trimmed : parsed.name;
        entry.kind = parsed.kind == LineKind::Section ? OutlineLine::Kind::Section
                     : parsed.kind == LineKind::Key   ? OutlineLine::Kind::Key
                                                      : OutlineLine::Kind::Other;
        outline.push_back(entry);
    }
    return outline;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The file's text with the one key set: its own line rewritten in place, a new
// line after the section's last key, or a new section at the end.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value)
{
    const std::vector<Line> lines = SplitLines(content);
    const Location where = Locate(content, lines, section, key);
    const std::string_view eol = LineEndingOf(content);

    std::string result;
    result.reserve(content.size() + section.size() + key.size() + value.size() + 8);
    if (where.keyFound) {
        // Keep the key as spelt and everything up to the value (the blanks
        // after "=" included); drop the old value and its trailing blanks;
        // keep the line's own terminator.
        result.append(content.substr(0, where.valueBegin));
        AppendStored(result, value);
        result.append(content.substr(lines[where.keyLine].textEnd));
        return result;
    }
    std::string newLine;
    newLine.append(key).append("=");
    AppendStored(newLine, value);
    newLine.append(eol);
    if (where.sectionFound) {
        const Line& after = lines[where.insertAfter];
        result.append(content.substr(0, after.end));
        if (!EndsWithLineFeed(content, after.end)) {
            result.append(eol); // the last line had no terminator
        }
        result.append(newLine);
        result.append(content.substr(after.end));
        return result;
    }
    result.append(content);
    if (!content.empty() && content.back() != '\n') {
        result.append(eol);
    }
    result.append("[").append(section).append("]").append(eol);
    result.append(newLine);
    return result;
}

std::string WithoutKey(std::string_view content, std::string_view section, std::string_view key)
{
    std::string result;
    result.reserve(content.size());
    std::size_t copied = 0;
    bool inSection = false;
    for (const Line& line : SplitLines(content)) {
        const ParsedLine parsed = ParseLine(content.substr(line.begin, line.textEnd - line.begin));
        if (parsed.kind == LineKind::Section) {
            if (inSection) {
                break; // only the first section of the name is ever read
            }
            inSection = EqualsIgnoringCase(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key &&
                   EqualsIgnoringCase(parsed.name, key)) {
            result.append(content.substr(copied, line.begin - copied));
            copied = line.end; // the line goes with its terminator
        }
    }
    result.append(content.substr(copied));
    return result;
}

bool IsValidSectionName(std::string_view section)
{
    return !section.empty() && !HasLineBreakOrNul(section);
}

bool IsValidKeyName(std::string_view key)
{
    return !key.empty() && !HasLineBreakOrNul(key) && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

std::optional<std::string_view> FindValue(std::string_view content, std::string_view section,
                                          std::string_view key)
{
    const Location where = Locate(content, SplitLines(content), section, key);
    if (!where.keyFound) {
        return std::nullopt;
    }
    return where.value;
}

} // namespace parcelock::ini
