#include "chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <new>
#include <thread>

#include "file_io.h"
#include "work_queue.h"

namespace parcelock {

namespace {

constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
// Start writeback this often so the final flush to disk has little left to do.
constexpr std::uint64_t kWritebackInterval = std::uint64_t{16} << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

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

// Three stages, so the cipher, the one stage that cannot be split, never waits
// for the disk: a reader fills buffers, the calling thread encrypts them in
// place, a writer empties them.
StreamResult ChunkPipeline::Run(int source, std::uint64_t expectedSize, int destination,
                                EVP_CIPHER_CTX* cipher, const EncryptOptions& options)
{
    posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);

    WorkQueue<std::size_t> empty;
    WorkQueue<std::size_t> filled;
    WorkQueue<std::size_t> encrypted;
    for (std::size_t i = 0; i < kBuffers; ++i) {
        empty.Push(i);
    }

    // Each stage's result is written before it queues kEnd (or stops) and read
    // after that is seen or the stage is joined.
    StreamResult readResult;
    std::thread reader([&] {
        std::uint64_t total = 0;
        while (const auto index = empty.Pop()) {
            Buffer& buffer = m_buffers[*index];
            std::size_t n = 0;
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

    StreamResult writeResult;
    std::atomic<bool> writeFailed{false};
    std::thread writer([&] {
        std::uint64_t sinceWriteback = 0;
        std::uint64_t writebackFrom = 0;
        while (const auto index = encrypted.Pop()) {
            if (*index == kEnd) {
                return;
            }
            Buffer& buffer = m_buffers[*index];
            if (!writeFailed && !WriteAll(destination, buffer.data.get(), buffer.length)) {
                writeResult = {StreamResult::Failure::Write, errno};
                writeFailed = true;
            }
            sinceWriteback += buffer.length;
            empty.Push(*index);
            if (!writeFailed && sinceWriteback >= kWritebackInterval) {
                sync_file_range(destination, static_cast<off_t>(writebackFrom),
                                static_cast<off_t>(sinceWriteback), SYNC_FILE_RANGE_WRITE);
                writebackFrom += sinceWriteback;
                sinceWriteback = 0;
            }
        }
    });

    StreamResult result;
    std::uint64_t done = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    std::uint8_t last[EVP_MAX_BLOCK_LENGTH];
    int lastLength = 0;
    while (true) {
        const std::size_t index = *filled.Pop();
        if (index == kEnd) {
            if (readResult.failure == StreamResult::Failure::None &&
                EVP_EncryptFinal_ex(cipher, last, &lastLength) != 1) {
                result = {StreamResult::Failure::Cipher, 0};
            }
            break;
        }
        if (Cancelled(options)) {
            result = {StreamResult::Failure::Cancelled, 0};
            break;
        }
        if (writeFailed) {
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
        done += buffer.length;
        buffer.length = static_cast<std::size_t>(outLength);
        encrypted.Push(index);

        const auto now = std::chrono::steady_clock::now();
        if (options.progress && now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            options.progress(done, expectedSize);
        }
    }
    encrypted.Push(kEnd);
    writer.join();
    empty.Close();
    reader.join();

    for (const StreamResult& stage : {result, writeResult, readResult}) {
        if (stage.failure != StreamResult::Failure::None) {
            return stage;
        }
    }
    if (!WriteAll(destination, last, static_cast<std::size_t>(lastLength))) {
        return {StreamResult::Failure::Write, errno};
    }
    if (options.progress) {
        options.progress(done, expectedSize);
    }
    return {};
}

} // namespace parcelock
