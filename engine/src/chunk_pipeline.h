#pragma once
// Streams a file through the cipher in fixed chunks: one thread reads ahead
// while the calling thread encrypts and writes, so memory stays constant
// whatever the file's size.

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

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
    // Takes the buffers; false when memory is short.
    bool Allocate();

    // Reads exactly expectedSize bytes from source (a larger or smaller file is
    // Failure::SizeChanged), encrypts them with cipher (initialised, padding
    // on) and writes the ciphertext, final block included, to destination.
    StreamResult Run(int source, std::uint64_t expectedSize, int destination,
                     EVP_CIPHER_CTX* cipher, const EncryptOptions& options);

private:
    static constexpr std::size_t kBuffers = 4;
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t length = 0;
    };
    std::array<Buffer, kBuffers> m_buffers;
};

} // namespace parcelock
