#pragma once
// A small DER toolkit: enough to write the enveloped-data header with definite
// lengths of any 64-bit size, and to find raw fields inside a certificate.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace parcelock::der {

using Bytes = std::vector<std::uint8_t>;

// The tags this writer uses.
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kObjectIdentifier = 0x06;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
inline constexpr std::uint8_t kContextConstructed0 = 0xA0;
inline constexpr std::uint8_t kContextConstructed1 = 0xA1;
inline constexpr std::uint8_t kContextConstructed2 = 0xA2;
inline constexpr std::uint8_t kContextPrimitive0 = 0x80;

// Number of bytes the header of an element with this content length takes.
std::size_t HeaderSize(std::uint64_t contentLength);
// Appends tag and the shortest definite length.
void AppendHeader(Bytes& out, std::uint8_t tag, std::uint64_t contentLength);
// Appends a whole element: tag, length, content.
void AppendElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content);
void Append(Bytes& out, std::span<const std::uint8_t> bytes);

// One element found in an encoding: the whole of it (tag to end) and its content.
struct Element {
    std::uint8_t tag = 0;
    std::span<const std::uint8_t> whole;
    std::span<const std::uint8_t> content;
};

// Reads the element at the start of input; nothing when the encoding is not
// DER-shaped (high tag numbers, indefinite or overlong lengths, truncation).
std::optional<Element> ReadElement(std::span<const std::uint8_t> input);

// Walks the elements inside one constructed element's content, in order.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> content) : m_rest(content) {}
    // The next element, or nothing at the end or on malformed input.
    std::optional<Element> Next();
    bool AtEnd() const { return m_rest.empty(); }
    // The next element's tag without consuming it; 0 at the end.
    std::uint8_t PeekTag() const { return m_rest.empty() ? 0 : m_rest.front(); }

private:
    std::span<const std::uint8_t> m_rest;
};

} // namespace parcelock::der
