#pragma once
// The plain sizes every whole-content test runs: the cipher blocks' edges (8 and 16 bytes) and
// the pipeline's chunk edges, so a fault at either boundary shows in the engine's output and
// in a full round trip alike.

#include <array>
#include <cstddef>

#include "chunk_pipeline.h"

namespace parcelock::test {

inline constexpr std::array<std::size_t, 14> kContentSizes{
    0, // nothing but the padding block
    1,
    7, // around the 8-byte block
    8,
    9,
    15, // around the 16-byte block
    16,
    17,
    kChunkSize - 1, // around one chunk
    kChunkSize,
    kChunkSize + 1,
    kChunkSize + 8,
    2 * kChunkSize + 3, // several chunks and a short tail
    3 * kChunkSize + 5,
};

} // namespace parcelock::test
