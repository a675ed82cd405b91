#include "chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "test_points.h"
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

using ChunkBuffer = std::unique_ptr<std::uint8_t[]>;

// One chunk and the block of padding that may follow it; null when memory is short.
ChunkBuffer NewChunkBuffer()
{
    return ChunkBuffer(new (std::nothrow) std::uint8_t[kChunkSize + kMaxContentBlockSize]);
}

// A write's failure as the stream reports it: EINTR after a cancel is a cancel.
StreamResult WriteFailed(const EncryptOptions& options, int error)
{
    if (Cancelled(options)) {
        return {StreamResult::Failure::Cancelled, 0};
    }
    return {StreamResult::Failure::Write, error};
}

// Writes each chunk at once, on the encrypting thread, into one buffer.
class WriteInTurn {
public:
    WriteInTurn(TargetWriter& target, const std::atomic<bool>* cancel)
        : m_target(target), m_cancel(cancel), m_writeBehind(target.fd())
    {}
    bool ok() const { return m_buffer != nullptr; }

    std::uint8_t* Buffer() { return m_buffer.get(); }
    bool Write(std::size_t length)
    {
        if (!m_target.Write({m_buffer.get(), length}, m_cancel)) {
            m_error = errno;
            return false;
        }
        m_writeBehind.Wrote(length);
        return true;
    }
    bool Finish() const { return m_error == 0; }
    int error() const { return m_error; }

private:
    TargetWriter& m_target;
    const std::atomic<bool>* m_cancel;
    WriteBehind m_writeBehind;
    ChunkBuffer m_buffer = NewChunkBuffer();
    int m_error = 0;
};

// Writes and hashes each chunk on a thread of its own while the caller
// encrypts the next into the other buffer. A failed write is sticky: the
// caller sees it at its next chunk and stops.
class WriteBeside {
public:
    // Throws std::system_error when no thread can be had.
    WriteBeside(TargetWriter& target, const std::atomic<bool>* cancel)
        : m_target(target), m_cancel(cancel), m_writeBehind(target.fd())
    {
        if (ok()) {
            m_thread = std::thread([this] { Run(); });
        }
    }
    ~WriteBeside() { Finish(); }
    WriteBeside(const WriteBeside&) = delete;
    WriteBeside& operator=(const WriteBeside&) = delete;
    bool ok() const { return m_buffers[0] && m_buffers[1]; }

    // The buffer of the next chunk, once the writer is done with the chunk
    // that used it before; null after a failed write.
    std::uint8_t* Buffer()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_failed || m_written + 1 >= m_handed; });
        return m_failed ? nullptr : m_buffers[m_handed % 2].get();
    }
    // Hands the chunk in Buffer() to the writer; false after a failed write.
    bool Write(std::size_t length)
    {
        bool failed = false;
        {
            const std::lock_guard lock(m_mutex);
            m_lengths[m_handed % 2] = length;
            ++m_handed;
            failed = m_failed;
        }
        // Woken after the unlock, the writer need not wait for the lock too.
        m_changed.notify_one();
        return !failed;
    }
    // Waits until every chunk handed over is written and ends the thread;
    // false when a write failed.
    bool Finish()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return !m_failed;
    }
    int error() const { return m_error; }

private:
    void Run();

    TargetWriter& m_target;
    const std::atomic<bool>* m_cancel;
    WriteBehind m_writeBehind;
    ChunkBuffer m_buffers[2] = {NewChunkBuffer(), NewChunkBuffer()};
    std::size_t m_lengths[2] = {0, 0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_handed = 0;  // chunks handed over
    std::uint64_t m_written = 0; // chunks written
    bool m_failed = false;
    int m_error = 0;
    bool m_closing = false;
    std::thread m_thread;
};

void WriteBeside::Run()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_closing || m_handed > m_written; });
        if (m_handed == m_written) {
            return; // closing, and all is written
        }
        const std::size_t slot = m_written % 2;
        lock.unlock();
        const bool wrote = m_target.Write({m_buffers[slot].get(), m_lengths[slot]}, m_cancel);
        const int error = errno;
        if (wrote) {
            m_writeBehind.Wrote(m_lengths[slot]);
        }
        lock.lock();
        if (!wrote) {
            m_failed = true;
            m_error = error;
            lock.unlock();
            m_changed.notify_one();
            return;
        }
        ++m_written;
        lock.unlock();
        m_changed.notify_one();
        lock.lock();
    }
}

// Fills data up to kChunkSize, checks the size, pads the last chunk and
// encrypts it; length is what is to be written.
StreamResult ReadAndEncrypt(const PlainSource& plain, ContentCipher& cipher,
                            const EncryptOptions& options, std::uint8_t* data, std::uint64_t& done,
                            std::size_t& length, bool& atEnd)
{
    // The chunk after this one is read from disk while this one is encrypted.
    posix_fadvise(plain.fd, static_cast<off_t>(done + kChunkSize), static_cast<off_t>(kChunkSize),
                  POSIX_FADV_WILLNEED);
    std::size_t got = 0;
    if (!ReadChunk(plain.fd, data, kChunkSize, got, options.cancel)) {
        if (Cancelled(options)) {
            return {StreamResult::Failure::Cancelled, 0};
        }
        return {StreamResult::Failure::Read, errno};
    }
    done += got;
    atEnd = got < kChunkSize;
    if (done > plain.size || (atEnd && done != plain.size)) {
        return {StreamResult::Failure::SizeChanged, 0};
    }
    // Every chunk but the last is a whole number of blocks; GCM takes the
    // last one as it is.
    const ContentAlgorithm& algorithm = cipher.algorithm();
    length = atEnd && algorithm.padded ? PadLastBlock(data, got, algorithm.blockSize) : got;
    if (!cipher.EncryptBlocks({data, length})) {
        return {StreamResult::Failure::Cipher, 0};
    }
    return {};
}

// The stream with either way of writing; the last progress report is the caller's.
template <class Writer>
StreamResult StreamChunks(const PlainSource& plain, ContentCipher& cipher, Writer& writer,
                          const EncryptOptions& options)
{
    posix_fadvise(plain.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t done = 0;
    // The first chunk is reported at once, so a long run shows it has begun.
    std::chrono::steady_clock::time_point lastProgress{};
    while (true) {
        std::uint8_t* const data = writer.Buffer();
        if (data == nullptr) {
            return WriteFailed(options, writer.error());
        }
        if (Cancelled(options)) {
            return {StreamResult::Failure::Cancelled, 0};
        }
        std::size_t length = 0;
        bool atEnd = false;
        if (const StreamResult chunk =
                ReadAndEncrypt(plain, cipher, options, data, done, length, atEnd);
            chunk.failure != StreamResult::Failure::None) {
            return chunk;
        }
        if (!writer.Write(length)) {
            return WriteFailed(options, writer.error());
        }
        if (atEnd) {
            return {};
        }
        const auto now = std::chrono::steady_clock::now();
        if (options.progress && now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            options.progress(done, plain.size);
        }
        test_point::Reach(test_point::midRun);
    }
}

// Streams, then waits for the writer: a write that failed first outweighs
// what the encrypting side met after it.
template <class Writer>
StreamResult StreamAndFinish(const PlainSource& plain, ContentCipher& cipher, Writer& writer,
                             const EncryptOptions& options)
{
    if (!writer.ok()) {
        return {StreamResult::Failure::OutOfMemory, ENOMEM};
    }
    StreamResult result = StreamChunks(plain, cipher, writer, options);
    if (!writer.Finish() && result.failure != StreamResult::Failure::Write) {
        result = WriteFailed(options, writer.error());
    }
    if (result.failure == StreamResult::Failure::None && options.progress) {
        options.progress(plain.size, plain.size);
    }
    return result;
}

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

Stages StagesFor(ContentCipherKind cipher, SecondCore secondCore)
{
    if (cipher == ContentCipherKind::TripleDesCbc) {
        return Stages::OneThread;
    }
    switch (secondCore) {
    case SecondCore::Use:
        return Stages::WriterBeside;
    case SecondCore::Leave:
        return Stages::OneThread;
    case SecondCore::Decide:
        break;
    }
    return std::thread::hardware_concurrency() >= 2 ? Stages::WriterBeside : Stages::OneThread;
}

// Triple DES is the slow stage by far: one loop, and the kernel reads ahead
// and writes behind on its own once it is told the pattern. AES, in CBC or
// GCM mode, runs about as fast as the target's SHA-256 and the copies into
// the page cache together, so those go to a second core where there is one.
StreamResult EncryptChunksToTarget(const PlainSource& plain, ContentCipher& cipher,
                                   TargetWriter& target, const EncryptOptions& options,
                                   Stages stages)
{
    if (stages == Stages::WriterBeside) {
        std::unique_ptr<WriteBeside> beside;
        try {
            beside = std::make_unique<WriteBeside>(target, options.cancel);
        } catch (const std::system_error&) {
            beside.reset(); // no thread to be had: the same work on this one
        }
        if (beside) {
            return StreamAndFinish(plain, cipher, *beside, options);
        }
    }
    WriteInTurn inTurn(target, options.cancel);
    return StreamAndFinish(plain, cipher, inTurn, options);
}

} // namespace parcelock
