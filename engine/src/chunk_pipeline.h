#pragma once
// Streams a file through the content cipher in fixed chunks into the target,
// so memory stays constant whatever the file's size.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "content_cipher.h"
#include "digest.h"
#include "engine/engine.h"

namespace parcelock {

inline constexpr std::size_t kChunkSize = std::size_t{1} << 20;

// The plain end: a descriptor open for reading and the size measured before.
struct PlainSource {
    int fd = -1;
    std::uint64_t size = 0;
};

// The cipher end: every byte written to the descriptor also goes into the
// digest, so the target's hash never needs the file read back.
class TargetWriter {
public:
    TargetWriter(int fd, Sha256& digest) : m_fd(fd), m_digest(digest) {}

    // Writes all of bytes at the descriptor's offset; false with errno (EINTR
    // when cancel was set while a write waited).
    bool Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel);
    int fd() const { return m_fd; }

private:
    int m_fd;
    Sha256& m_digest;
};

struct StreamResult {
    enum class Failure { None, Read, SizeChanged, Cipher, Write, Cancelled, OutOfMemory };
    Failure failure = Failure::None;
    int error = 0; // errno for Read and Write
};

// How the stream uses the processor.
enum class Stages {
    OneThread,    // read, encrypt, write and hash each chunk in turn
    WriterBeside, // write and hash on a second thread, two chunk buffers in turn
};

// WriterBeside only where it pays: a cipher faster than hashing and writing
// together (AES in either mode, not Triple DES), and a core to spare for them.
Stages StagesFor(ContentCipherKind cipher, SecondCore secondCore);

// Reads exactly plain.size bytes (a larger or smaller file is
// Failure::SizeChanged), pads the last block (for CBC), encrypts with cipher (key set)
// and writes the ciphertext to target. Either way the cancel flag is polled
// before every chunk, the first failure is the one reported (a write's before
// a later chunk's), and target's digest covers exactly the bytes written.
// Without a thread to be had, WriterBeside runs as OneThread. The cipher is
// left unfinished: an authenticated cipher's tag is the caller's to take.
StreamResult EncryptChunksToTarget(const PlainSource& plain, ContentCipher& cipher,
                                   TargetWriter& target, const EncryptOptions& options,
                                   Stages stages = Stages::OneThread);

} // namespace parcelock
