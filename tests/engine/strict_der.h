#pragma once
// A strict DER reader for the tests: the whole message must be canonical, not just readable.

#include <cstdint>
#include <span>
#include <string>

namespace parcelock::test {

// Empty when bytes are exactly one element in canonical DER (X.690 section 10 and 11.6): low tag
// numbers, definite lengths in their shortest form, constructed forms only for SEQUENCE, SET
// and context tags (never for strings), every constructed element exactly filled with
// elements, each SET in ascending order of its elements' encodings, INTEGERs without a
// redundant first octet, OBJECT IDENTIFIER parts without a 0x80 lead, NULL empty. Otherwise
// the first problem found, with the offset of its element.
std::string StrictDerProblem(std::span<const std::uint8_t> bytes);

} // namespace parcelock::test
