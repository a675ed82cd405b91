/*
 * Encrypts a file as a stream on two threads: a reader fills buffers from the source while the
 * calling thread encrypts them and writes them out. Buffers travel by index through two queues, so
 * each belongs to one side at a time and memory use stays fixed. Run needs a successful Allocate
 * and a cipher context already set up for encryption. On failure the destination may be left
 * partly written.
 */
#include "engine/chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <new>
#include <thread>

#include "engine/work_queue.h"

namespace parcelock {

namespace {

// Marks the end in the filled queue; it cannot be mistaken for a buffer, whose indices stay below
// kBuffers.
constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
// Start writeback this often so the final flush to disk has little left to do.
constexpr std::uint64_t kWritebackInterval = std::uint64_t{16} << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

bool WriteAll(int fd, const std::uint8_t* data, std::size_t length)
{
    // write may take less than asked: if 4 of 10 bytes go out, the next call offers the other 6.
    // On false errno still holds the reason, which Run reads at once.
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Cancelled(const EncryptOptions& options)
{
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

} // namespace

bool ChunkPipeline::Allocate()
{
    for (auto& buffer : m_buffers) {
        // Room for one block more than a chunk: the cipher may emit it.
        buffer.data.reset(new (std::nothrow) std::uint8_t[kChunkSize + EVP_MAX_BLOCK_LENGTH]);
        if (!buffer.data) {
            return false;
        }
    }
    return true;
}

StreamResult ChunkPipeline::Run(int source, std::uint64_t expectedSize, int destination,
                                EVP_CIPHER_CTX* cipher, const EncryptOptions& options)
{
    posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);

    WorkQueue<std::size_t> empty;
    WorkQueue<std::size_t> filled;
    for (std::size_t i = 0; i < kBuffers; ++i) {
        empty.Push(i);
    }

    // Written by the reader before it queues kEnd, read by us after popping it.
    StreamResult readResult;
    std::thread reader([&] {
        std::uint64_t total = 0;
        while (const auto index = empty.Pop()) {
            Buffer& buffer = m_buffers[*index];
            std::size_t n = 0;
            // A read may return less than asked before the end of the file, so the chunk is filled
            // in a loop. Only then does a short chunk prove that the end was reached.
            while (n < kChunkSize) {
                const ssize_t got = read(source, buffer.data.get() + n, kChunkSize - n);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got < 0) {
                    readResult = {StreamResult::Failure::Read, errno};
                    filled.Push(kEnd);
                    return;
                }
                if (got == 0) {
                    break;
                }
                n += static_cast<std::size_t>(got);
            }
            total += n;
            const bool atEnd = n < kChunkSize;
            // With 100 bytes expected, reading 101 fails at once and ending at 99 fails at the
            // end. A file that is an exact multiple of the chunk size passes through here once
            // more with n at 0, queues an empty chunk and then kEnd.
            if (total > expectedSize || (atEnd && total != expectedSize)) {
                readResult = {StreamResult::Failure::SizeChanged, 0};
                filled.Push(kEnd);
                return;
            }
            buffer.length = n;
            filled.Push(*index);
            if (atEnd) {
                filled.Push(kEnd);
                return;
            }
        }
    });

    StreamResult result;
    std::uint64_t done = 0;
    std::uint64_t writtenSinceWriteback = 0;
    std::uint64_t writebackFrom = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    while (true) {
        // Pop is dereferenced unchecked: filled is not closed here, and the reader queues kEnd on
        // each of its own returns. A new return in the reader must do the same, or this would wait
        // forever.
        const std::size_t index = *filled.Pop();
        if (index == kEnd) {
            break;
        }
        if (Cancelled(options)) {
            result = {StreamResult::Failure::Cancelled, 0};
            break;
        }
        Buffer& buffer = m_buffers[index];
        // Every chunk but the last is whole, so encrypting in place is safe.
        int outLength = 0;
        if (EVP_EncryptUpdate(cipher, buffer.data.get(), &outLength, buffer.data.get(),
                              static_cast<int>(buffer.length)) != 1) {
            result = {StreamResult::Failure::Cipher, 0};
            break;
        }
        if (!WriteAll(destination, buffer.data.get(), static_cast<std::size_t>(outLength))) {
            result = {StreamResult::Failure::Write, errno};
            break;
        }
        // Progress counts the bytes read, writeback the bytes written; the two can differ while
        // the cipher holds back part of a block.
        done += buffer.length;
        writtenSinceWriteback += static_cast<std::uint64_t>(outLength);
        // The buffer goes back only after its output is written; any earlier and the reader could
        // overwrite it.
        empty.Push(index);

        if (writtenSinceWriteback >= kWritebackInterval) {
            // This starts the writeback without waiting for it to finish, and a failure is
            // ignored. The offsets count from 0, so the output has to begin at the start of the
            // destination.
            sync_file_range(destination, static_cast<off_t>(writebackFrom),
                            static_cast<off_t>(writtenSinceWriteback), SYNC_FILE_RANGE_WRITE);
            writebackFrom += writtenSinceWriteback;
            writtenSinceWriteback = 0;
        }
        const auto now = std::chrono::steady_clock::now();
        if (options.progress && now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            options.progress(done, expectedSize);
        }
    }
    // After an early break the reader may be waiting for an empty buffer; closing the queue lets
    // it finish, or join would hang. The join must precede any return, as the thread uses this
    // function's locals.
    empty.Close();
    reader.join();

    // A failure on this side takes precedence over the reader's.
    if (result.failure == StreamResult::Failure::None) {
        result = readResult;
    }
    if (result.failure != StreamResult::Failure::None) {
        return result;
    }

    std::uint8_t last[EVP_MAX_BLOCK_LENGTH];
    int lastLength = 0;
    // The final block may be written only once the whole input has passed through. With padding
    // on, 16 bytes under an 8-byte block cipher yield 8 more here.
    if (EVP_EncryptFinal_ex(cipher, last, &lastLength) != 1) {
        return {StreamResult::Failure::Cipher, 0};
    }
    if (!WriteAll(destination, last, static_cast<std::size_t>(lastLength))) {
        return {StreamResult::Failure::Write, errno};
    }
    // Even a file finished within the first interval gets this one report, and done equals
    // expectedSize by now.
    if (options.progress) {
        options.progress(done, expectedSize);
    }
    return result;
}

} // namespace parcelock
