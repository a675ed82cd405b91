#pragma once
// Streams a file through the content cipher in fixed chunks, so memory stays
// constant whatever the file's size.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "content_cipher.h"
#include "engine/engine.h"

namespace parcelock {

inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

struct StreamResult {
    enum class Failure { None, Read, SizeChanged, Cipher, Write, Cancelled };
    Failure failure = Failure::None;
    int error = 0; // errno for Read and Write
};

class ChunkPipeline {
public:
    // Takes the buffer; false when memory is short.
    bool Allocate();

    // Reads exactly expectedSize bytes from source (a larger or smaller file is
    // Failure::SizeChanged), pads the last block, encrypts with cipher (key
    // set) and writes the ciphertext to destination at its current offset.
    StreamResult Run(int source, std::uint64_t expectedSize, int destination, ContentCipher& cipher,
                     const EncryptOptions& options);

private:
    // One chunk and the block of padding that may follow it.
    std::unique_ptr<std::uint8_t[]> m_buffer;
};

} // namespace parcelock
