#include "base/printable.h"

#include <cstddef>

namespace parcelock {
namespace {

void AppendEscaped(std::string& out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
}

// The length of the well-formed UTF-8 sequence that starts text[at] (a
// character of two to four bytes), or 0 when there is none. Overlong forms,
// surrogates and values past U+10FFFF are not well-formed.
std::size_t SequenceLength(std::string_view text, std::size_t at, char32_t& value)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1f;
        minimum = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0f;
        minimum = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (next & 0x3f);
    }
    const bool surrogate = value >= 0xd800 && value <= 0xdfff;
    return (value < minimum || value > 0x10ffff || surrogate) ? 0 : length;
}

bool IsC1Control(char32_t value)
{
    return value >= 0x80 && value <= 0x9f;
}

// The embedding, override and isolate controls, which reorder the text around
// them: a name could read backwards on a terminal or in the log.
bool IsBidiControl(char32_t value)
{
    return (value >= 0x202a && value <= 0x202e) || (value >= 0x2066 && value <= 0x2069);
}

void AppendCodePoint(std::string& out, char32_t value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += kHex[(value >> shift) & 0x0f];
    }
}

} // namespace

std::string EscapeControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7f) {
                AppendEscaped(out, byte);
            } else if (byte == '\\') {
                out += "\\\\"; // so that every backslash shown starts an escape
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        char32_t value = 0;
        const std::size_t length = SequenceLength(text, at, value);
        if (length == 0 || IsC1Control(value)) {
            // A lone byte, or every byte of a C1 control: each shown by its value.
            const std::size_t count = length == 0 ? 1 : length;
            for (std::size_t i = 0; i < count; ++i) {
                AppendEscaped(out, static_cast<unsigned char>(text[at + i]));
            }
            at += count;
            continue;
        }
        if (IsBidiControl(value)) {
            AppendCodePoint(out, value);
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string EscapeMessageLine(std::string_view message)
{
    const bool endsWithLineFeed = !message.empty() && message.back() == '\n';
    if (endsWithLineFeed) {
        message.remove_suffix(1);
    }
    std::string out = EscapeControlCharacters(message);
    if (endsWithLineFeed) {
        out += '\n';
    }
    return out;
}

} // namespace parcelock
