/*
 * Writes and reads tag-length-value elements of DER. The writing functions append to a caller's
 * buffer, header first, so a header can also go out alone for content that follows separately.
 * Reading copies nothing: an Element holds views into the input, which must outlive it, and Cursor
 * steps through siblings by cutting each whole element off its remaining view.
 */
#include "der.h"

namespace parcelock::der {

namespace {

int LengthOctets(std::uint64_t length)
{
    int n = 0;
    for (; length != 0; length >>= 8) {
        ++n;
    }
    return n;
}

} // namespace

std::size_t HeaderSize(std::uint64_t contentLength)
{
    // Content of 127 bytes needs 2 header bytes; 300 bytes need 4: the tag, the count octet and
    // two length octets.
    return contentLength < 0x80 ? 2 : 2 + static_cast<std::size_t>(LengthOctets(contentLength));
}

void AppendHeader(Bytes& out, std::uint8_t tag, std::uint64_t contentLength)
{
    out.push_back(tag);
    if (contentLength < 0x80) {
        out.push_back(static_cast<std::uint8_t>(contentLength));
        return;
    }
    const int n = LengthOctets(contentLength);
    out.push_back(static_cast<std::uint8_t>(0x80 | n));
    // Most significant octet first: 300 is 0x012C, so n is 2 and the octets are 82 01 2C.
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(contentLength >> (8 * i)));
    }
}

void Append(Bytes& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void AppendElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content)
{
    AppendHeader(out, tag, content.size());
    Append(out, content);
}

std::optional<Element> ReadElement(std::span<const std::uint8_t> input)
{
    if (input.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t tag = input[0];
    if ((tag & 0x1F) == 0x1F) {
        return std::nullopt; // high tag numbers never occur in the fields we read
    }
    std::uint64_t length = input[1];
    std::size_t offset = 2;
    if (length & 0x80) {
        const std::size_t n = length & 0x7F;
        if (n == 0 || n > 8 || input.size() < 2 + n) {
            return std::nullopt; // indefinite or oversized
        }
        length = 0;
        for (std::size_t i = 0; i < n; ++i) {
            length = (length << 8) | input[2 + i];
        }
        offset += n;
    }
    // The subtraction cannot wrap, as offset is at most input.size() here; adding offset to a
    // length near 2^64 could.
    if (length > input.size() - offset) {
        return std::nullopt;
    }
    const auto contentLength = static_cast<std::size_t>(length);
    return Element{tag, input.first(offset + contentLength), input.subspan(offset, contentLength)};
}

std::optional<Element> Cursor::Next()
{
    auto element = ReadElement(m_rest);
    if (element) {
        m_rest = m_rest.subspan(element->whole.size());
    } else {
        // Dropping the rest after malformed input makes AtEnd true, so a loop over the cursor
        // ends.
        m_rest = {};
    }
    return element;
}

} // namespace parcelock::der
