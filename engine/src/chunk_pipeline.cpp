#include "chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

#include "fault_seam.h"
#include "file_io.h"

namespace parcelock {

namespace {

// Start writeback this often, so the disk works while we encrypt and the
// final flush has little left to do.
constexpr std::uint64_t kWritebackInterval = std::uint64_t{16} << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

bool Cancelled(const EncryptOptions& options)
{
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// Fills data up to its size unless the file ends first; false with errno
// (EINTR when a cancel came while a read waited).
bool ReadChunk(int fd, std::uint8_t* data, std::size_t size, std::size_t& got,
               const std::atomic<bool>* cancel)
{
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && RetryAfterInterrupt(cancel)) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Starts writing what was written since the last call to disk, without
// waiting for it.
class WriteBehind {
public:
    explicit WriteBehind(int fd) : m_fd(fd)
    {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        m_from = at > 0 ? at : 0;
    }

    void Wrote(std::size_t length)
    {
        m_pending += static_cast<off_t>(length);
        if (m_pending >= static_cast<off_t>(kWritebackInterval)) {
            sync_file_range(m_fd, m_from, m_pending, SYNC_FILE_RANGE_WRITE);
            m_from += m_pending;
            m_pending = 0;
        }
    }

private:
    int m_fd;
    off_t m_from = 0;
    off_t m_pending = 0;
};

} // namespace

static_assert(kChunkSize % kMaxContentBlockSize == 0, "every chunk but the last is whole blocks");

bool TargetWriter::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>* cancel)
{
    if (!WriteAll(m_fd, bytes.data(), bytes.size(), cancel)) {
        return false;
    }
    m_digest.Update(bytes);
    return true;
}

// One loop: the cipher is the slow stage by far, and the kernel reads ahead
// and writes behind on its own once it is told the pattern, so threads for
// the disk would buy nothing.
StreamResult EncryptChunksToTarget(const PlainSource& plain, ContentCipher& cipher,
                                   TargetWriter& target, const EncryptOptions& options)
{
    // One chunk and the block of padding that may follow it.
    const std::unique_ptr<std::uint8_t[]> buffer(
        new (std::nothrow) std::uint8_t[kChunkSize + kMaxContentBlockSize]);
    if (!buffer) {
        return {StreamResult::Failure::OutOfMemory, ENOMEM};
    }
    const int source = plain.fd;
    const std::uint64_t expectedSize = plain.size;
    posix_fadvise(source, 0, 0, POSIX_FADV_SEQUENTIAL);
    WriteBehind writeBehind(target.fd());
    std::uint8_t* const data = buffer.get();
    std::uint64_t done = 0;
    // The first chunk is reported at once, so a long run shows it has begun.
    std::chrono::steady_clock::time_point lastProgress{};
    while (true) {
        if (Cancelled(options)) {
            return {StreamResult::Failure::Cancelled, 0};
        }
        // The chunk after this one is read from disk while this one is encrypted.
        posix_fadvise(source, static_cast<off_t>(done + kChunkSize), static_cast<off_t>(kChunkSize),
                      POSIX_FADV_WILLNEED);
        std::size_t got = 0;
        if (!ReadChunk(source, data, kChunkSize, got, options.cancel)) {
            if (Cancelled(options)) {
                return {StreamResult::Failure::Cancelled, 0};
            }
            return {StreamResult::Failure::Read, errno};
        }
        done += got;
        const bool atEnd = got < kChunkSize;
        if (done > expectedSize || (atEnd && done != expectedSize)) {
            return {StreamResult::Failure::SizeChanged, 0};
        }
        // Every chunk but the last is a whole number of blocks.
        const std::size_t length =
            atEnd ? PadLastBlock(data, got, cipher.algorithm().blockSize) : got;
        if (!cipher.EncryptBlocks({data, length})) {
            return {StreamResult::Failure::Cipher, 0};
        }
        if (!target.Write({data, length}, options.cancel)) {
            if (Cancelled(options)) {
                return {StreamResult::Failure::Cancelled, 0};
            }
            return {StreamResult::Failure::Write, errno};
        }
        writeBehind.Wrote(length);
        if (atEnd) {
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (options.progress && now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            options.progress(done, expectedSize);
        }
        fault_seam::Reach(fault_seam::midRun);
    }
    if (options.progress) {
        options.progress(done, expectedSize);
    }
    return {};
}

} // namespace parcelock
