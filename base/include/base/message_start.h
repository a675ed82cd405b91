#pragma once
// How every file this program writes begins: one DER ContentInfo, a SEQUENCE
// of definite length whose content type is envelopedData
// (1.2.840.113549.1.7.3) or authEnvelopedData (1.2.840.113549.1.9.16.1.23),
// then the [0] that holds the content. The cleanup of temporaries judges a
// file by this start: it removes nothing that begins otherwise, and a message
// is complete when the file is as long as its SEQUENCE says.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace parcelock {

// Enough of a file's start to judge it.
inline constexpr std::size_t kMessageStartBytes = 24;

// The whole length (header and content) that the message at the start of
// bytes declares, when bytes begin like one of this program's messages;
// nothing otherwise (another file, or too short a start to tell).
std::optional<std::uint64_t> OwnMessageLength(std::span<const unsigned char> bytes);

} // namespace parcelock
