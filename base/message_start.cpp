/*
 * Recognizes the first bytes of a DER-encoded CMS message and works out how long the whole message
 * declares itself to be. OwnMessageLength reads the outer SEQUENCE header, then compares what
 * follows with two complete content types and wants the explicit content tag right after the one
 * that matched. Input that fails a step gives nothing. Only the start of the message is needed, as
 * the length comes from the header and not from the bytes at hand.
 */
#include "base/message_start.h"

#include <algorithm>
#include <array>

namespace parcelock {

namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kExplicitContent = 0xA0;
constexpr std::size_t kMaxLengthBytes = 8;

// The content types as whole DER OBJECT IDENTIFIERs.
constexpr std::array<unsigned char, 11> kEnvelopedData{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                       0xF7, 0x0D, 0x01, 0x07, 0x03};
constexpr std::array<unsigned char, 13> kAuthEnvelopedData{0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                                                           0x0D, 0x01, 0x09, 0x10, 0x01, 0x17};

// The SEQUENCE's header size and content length; nothing for an indefinite
// or overlong length.
bool ReadSequenceHeader(std::span<const unsigned char> bytes, std::size_t& header,
                        std::uint64_t& length)
{
    if (bytes.size() < 2 || bytes[0] != kSequence || bytes[1] == 0x80) {
        return false;
    }
    if (bytes[1] < 0x80) {
        header = 2;
        length = bytes[1];
        return true;
    }
    const std::size_t count = bytes[1] & 0x7Fu;
    // More than eight bytes would shift the first ones out of the 64-bit length.
    if (count > kMaxLengthBytes || bytes.size() < 2 + count) {
        return false;
    }
    // The length is big-endian: 30 82 01 00 has count 2, so length is 256, header is 4 and the
    // message takes 260 bytes.
    length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        length = (length << 8) | bytes[2 + i];
    }
    header = 2 + count;
    // Keeps the sum header + length in OwnMessageLength from wrapping around.
    return length <= UINT64_MAX - header;
}

template <std::size_t N>
bool StartsWith(std::span<const unsigned char> bytes, const std::array<unsigned char, N>& start)
{
    return bytes.size() >= N && std::equal(start.begin(), start.end(), bytes.begin());
}

} // namespace

std::optional<std::uint64_t> OwnMessageLength(std::span<const unsigned char> bytes)
{
    std::size_t header = 0;
    std::uint64_t length = 0;
    if (!ReadSequenceHeader(bytes, header, length)) {
        return std::nullopt;
    }
    const std::span<const unsigned char> content = bytes.subspan(header);
    std::size_t type = 0;
    if (StartsWith(content, kEnvelopedData)) {
        type = kEnvelopedData.size();
    } else if (StartsWith(content, kAuthEnvelopedData)) {
        type = kAuthEnvelopedData.size();
    } else {
        return std::nullopt;
    }
    // The size test comes first: input may end right after the content type.
    if (content.size() <= type || content[type] != kExplicitContent) {
        return std::nullopt;
    }
    return header + length;
}

} // namespace parcelock
