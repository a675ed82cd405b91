// The streaming stage on its own: sizes, the bytes it writes, and how it stops.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "chunk_pipeline.h"
#include "base/unique_fd.h"
#include "tests/engine/cipher_reference.h"
#include "tests/engine/content_sizes.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

// Gives a cipher that is ready to encrypt, or null when it cannot be opened or refuses the sample
// key, so callers check for null before they use it.
std::unique_ptr<ContentCipher> KeyedCipher(ContentCipherKind kind = ContentCipherKind::TripleDesCbc)
{
    std::unique_ptr<ContentCipher> cipher = OpenContentCipher(nullptr, kind);
    if (cipher && cipher->SetKey(SampleKey(1, kind), SampleIv(1, kind)) !=
                      ContentCipher::KeyStatus::Accepted) {
        cipher.reset();
    }
    return cipher;
}

// Counts chunks, leaves the bytes alone, and can fail or raise the cancel flag
// after a given number of chunks.
class ScriptedCipher final : public ContentCipher {
public:
    // The kind matters although the methods here ignore it: the pipeline sizes and pads the last
    // chunk by it.
    explicit ScriptedCipher(ContentCipherKind kind = ContentCipherKind::TripleDesCbc)
        : ContentCipher(kind)
    {}
    KeyStatus SetKey(std::span<const std::uint8_t>, std::span<const std::uint8_t>) override
    {
        return KeyStatus::Accepted;
    }
    // Chunks are counted from 1, so the default of -1 never matches. The flag goes up while the
    // chunk is being encrypted, which still succeeds; the pipeline can notice it only afterwards.
    bool EncryptBlocks(std::span<std::uint8_t> data) override
    {
        ++calls;
        sizes.push_back(data.size());
        if (calls == cancelAfter && cancel != nullptr) {
            cancel->store(true);
        }
        return calls != failAt;
    }
    bool Finish(std::span<std::uint8_t>) override { return true; }
    std::string ErrorText() override { return "scripted"; }

    int calls = 0;
    int failAt = -1;
    int cancelAfter = -1;
    std::atomic<bool>* cancel = nullptr;
    // The sizes as they reach the cipher, with the padding already added.
    std::vector<std::size_t> sizes;
};

// Members are destroyed in reverse order, so both descriptors go before the folder that holds
// their files.
struct Files {
    TempDir dir;
    UniqueFd in;
    UniqueFd out;
    explicit Files(const std::string& plain)
    {
        WriteFile(dir / "in", plain);
        in = UniqueFd(open((dir / "in").c_str(), O_RDONLY));
        out = UniqueFd(open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600));
    }
    std::string Written() const { return ReadFile(dir / "out"); }
};

StreamResult RunPipeline(Files& files, std::uint64_t expectedSize, ContentCipher& cipher,
                         Stages stages, const EncryptOptions& options = {})
{
    // This digest is thrown away; tests that check the hash build their own writer.
    Sha256 digest;
    TargetWriter target(files.out.get(), digest);
    return EncryptChunksToTarget({files.in.get(), expectedSize}, cipher, target, options, stages);
}

const char* StagesName(Stages stages)
{
    return stages == Stages::OneThread ? "OneThread" : "WriterBeside";
}

constexpr Stages kStages[] = {Stages::OneThread, Stages::WriterBeside};

// Every behaviour holds alike with the writing on the encrypting thread and
// on a thread of its own.
class ChunkPipelineTest : public ::testing::TestWithParam<Stages> {};

// The first number is what the file really holds, the second what the pipeline is told to expect.
struct SizeCase {
    std::size_t actual;
    std::uint64_t expected;
    StreamResult::Failure failure;
};

TEST_P(ChunkPipelineTest, SourceMustHaveTheMeasuredSize)
{
    // Sizes are tried on both sides of a chunk edge. A file of kChunkSize + 1 bytes measured as
    // kChunkSize yields a full chunk that looks complete, so the extra byte shows only if the
    // pipeline looks past the measured end.
    const std::vector<SizeCase> cases{
        {100, 100, StreamResult::Failure::None},
        {kChunkSize, kChunkSize, StreamResult::Failure::None},
        {100, 99, StreamResult::Failure::SizeChanged},  // grew
        {100, 101, StreamResult::Failure::SizeChanged}, // shrank
        {kChunkSize + 1, kChunkSize, StreamResult::Failure::SizeChanged},
        {kChunkSize, kChunkSize + 1, StreamResult::Failure::SizeChanged},
        {0, 5, StreamResult::Failure::SizeChanged},
        {5, 0, StreamResult::Failure::SizeChanged},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.actual) + " read, " + std::to_string(c.expected) +
                     " measured");
        Files files(PatternBytes(c.actual));
        const auto cipher = KeyedCipher();
        ASSERT_NE(cipher, nullptr);
        const StreamResult result = RunPipeline(files, c.expected, *cipher, GetParam());
        EXPECT_EQ(result.failure, c.failure);
        if (c.failure == StreamResult::Failure::None) {
            // Padding fills up the last 8-byte block, or adds a whole one when the content ends on
            // a block edge. For 100 bytes that is 8 * (100 / 8 + 1) = 8 * 13 = 104.
            EXPECT_EQ(files.Written().size(), 8 * (c.actual / 8 + 1));
        }
    }
}

// Chunk edges and the padded (CBC) or short (GCM) last block, against an
// independent encryption, for every cipher.
class PipelineOutputTest
    : public ::testing::TestWithParam<std::tuple<ContentCipherKind, std::size_t, Stages>> {};

TEST_P(PipelineOutputTest, MatchesOneShotEncryption)
{
    const auto [kind, size, stages] = GetParam();
    const std::string plain = PatternBytes(size, 7);
    Files files(plain);
    const auto cipher = KeyedCipher(kind);
    ASSERT_NE(cipher, nullptr);
    ASSERT_EQ(RunPipeline(files, plain.size(), *cipher, stages).failure,
              StreamResult::Failure::None);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both contents in full.
    EXPECT_TRUE(files.Written() ==
                ReferenceEncrypt(plain, SampleKey(1, kind), SampleIv(1, kind), true, kind));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PipelineOutputTest,
                         ::testing::Combine(::testing::ValuesIn(kContentCiphers),
                                            ::testing::ValuesIn(kContentSizes),
                                            ::testing::ValuesIn(kStages)),
                         [](const auto& param) {
                             // Test names must be unique within the suite, so all three parameters
                             // go into them.
                             return std::string(CipherName(std::get<0>(param.param))) + "_" +
                                    std::to_string(std::get<1>(param.param)) + "_" +
                                    StagesName(std::get<2>(param.param));
                         });

TEST_P(ChunkPipelineTest, WritesAfterWhatTheDestinationAlreadyHoldsAndHashesAllItWrote)
{
    // One and a half chunks, so that both a whole chunk and a padded remainder follow the head.
    const std::string plain = PatternBytes(3 * kChunkSize / 2);
    Files files(plain);
    Sha256 digest;
    TargetWriter target(files.out.get(), digest);
    const std::string head = "head";
    // The head goes through the same writer as the chunks, so it moves the file position and
    // enters the digest. The pipeline must carry on from both, and the hash below therefore covers
    // the head too.
    ASSERT_TRUE(
        target.Write({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}, nullptr));
    const auto cipher = KeyedCipher();
    ASSERT_NE(cipher, nullptr);
    ASSERT_EQ(EncryptChunksToTarget({files.in.get(), plain.size()}, *cipher, target, {}, GetParam())
                  .failure,
              StreamResult::Failure::None);
    const std::string written = files.Written();
    EXPECT_TRUE(written == head + ReferenceEncrypt(plain, SampleKey(), SampleIv()));
    EXPECT_EQ(digest.FinishHex(),
              Sha256Hex({reinterpret_cast<const std::uint8_t*>(written.data()), written.size()}));
}

// A target slower than the cipher (a pipe drained in small, late pieces): no
// chunk's buffer is filled again before its bytes are out.
TEST_P(ChunkPipelineTest, SlowTargetGetsEveryChunkIntact)
{
    constexpr ContentCipherKind aes = ContentCipherKind::Aes256Cbc;
    // Four whole chunks keep buffers in rotation while the pipe lags behind; the 5 bytes left over
    // become one padded block of 16.
    const std::string plain = PatternBytes(4 * kChunkSize + 5, 3);
    TempDir dir;
    WriteFile(dir / "in", plain);
    const UniqueFd in(open((dir / "in").c_str(), O_RDONLY));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    std::string received;
    // The reader has to run beside the encryption: a pipe holds only a limited amount, and without
    // a reader the writes would block for good.
    std::thread drain([&] {
        char piece[65536];
        ssize_t n;
        while ((n = read(readEnd.get(), piece, sizeof piece)) > 0) {
            received.append(piece, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    const auto cipher = KeyedCipher(aes);
    ASSERT_NE(cipher, nullptr);
    Sha256 digest;
    TargetWriter target(writeEnd.get(), digest);
    const StreamResult result =
        EncryptChunksToTarget({in.get(), plain.size()}, *cipher, target, {}, GetParam());
    // The reader's loop ends when read returns 0, which happens only once the write end is closed.
    // Joining before this would wait forever.
    writeEnd.reset();
    // After the join nothing else touches the received bytes, so they can be compared without a
    // lock.
    drain.join();
    EXPECT_EQ(result.failure, StreamResult::Failure::None);
    EXPECT_TRUE(received ==
                ReferenceEncrypt(plain, SampleKey(1, aes), SampleIv(1, aes), true, aes));
    EXPECT_EQ(digest.FinishHex(),
              Sha256Hex({reinterpret_cast<const std::uint8_t*>(received.data()), received.size()}));
}

TEST_P(ChunkPipelineTest, ProgressRisesAndEndsAtTheTotal)
{
    // Progress counts plain bytes, not written ones: the total here is 3 * kChunkSize + 5,
    // although padding makes the output 3 * kChunkSize + 8.
    const std::string plain = PatternBytes(3 * kChunkSize + 5);
    Files files(plain);
    const auto cipher = KeyedCipher();
    ASSERT_NE(cipher, nullptr);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    EncryptOptions options;
    // The vector has no lock, so this relies on the reports coming one at a time and having ended
    // when the pipeline returns.
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        calls.emplace_back(done, total);
    };
    ASSERT_EQ(RunPipeline(files, plain.size(), *cipher, GetParam(), options).failure,
              StreamResult::Failure::None);
    // Must stop the test when it fails, as back() on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(),
              std::make_pair(std::uint64_t{plain.size()}, std::uint64_t{plain.size()}));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        // Equal neighbours are allowed: a report may repeat the last count, but may not fall
        // behind it.
        EXPECT_LE(calls[i - 1].first, calls[i].first);
        EXPECT_EQ(calls[i].second, plain.size());
    }
}

struct StopCase {
    const char* name;
    int cancelAfter;   // raise the cancel flag during this chunk (-1: never)
    int failAt;        // the cipher fails on this chunk (-1: never)
    bool cancelBefore; // the flag is up before the run
    StreamResult::Failure failure;
    // Counts the calls to the cipher, so a chunk on which it fails is included, although its bytes
    // are never written.
    int chunksEncrypted;
    std::size_t bytesWritten;
};

// The cancel flag is polled before every chunk, and nothing more is written
// once the cipher fails.
TEST_P(ChunkPipelineTest, StopsAtTheChunkWhereItIsToldTo)
{
    // A cancelled run still writes the chunk it was in: raised in chunk 3, the flag stops the run
    // before chunk 4, with 3 calls and 3 * kChunkSize bytes. A failed chunk is dropped: failing on
    // chunk 2 gives 2 calls but only the first chunk's bytes.
    const std::vector<StopCase> cases{
        {"cancelled before", -1, -1, true, StreamResult::Failure::Cancelled, 0, 0},
        {"cancelled in chunk 1", 1, -1, false, StreamResult::Failure::Cancelled, 1, kChunkSize},
        {"cancelled in chunk 3", 3, -1, false, StreamResult::Failure::Cancelled, 3, 3 * kChunkSize},
        {"cipher fails on chunk 1", -1, 1, false, StreamResult::Failure::Cipher, 1, 0},
        {"cipher fails on chunk 2", -1, 2, false, StreamResult::Failure::Cipher, 2, kChunkSize},
        {"cipher fails on the padded end", -1, 5, false, StreamResult::Failure::Cipher, 5,
         4 * kChunkSize},
        {"runs to the end", -1, -1, false, StreamResult::Failure::None, 5, 4 * kChunkSize + 8},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact multiple of the chunk size puts the padding in a chunk of its own. A full run
        // therefore makes 5 calls, the last with 8 bytes, and that is the call that the case
        // failing on the padded end aims at.
        const std::string plain = PatternBytes(4 * kChunkSize);
        Files files(plain);
        // One flag serves both sides, the cipher that raises it and the pipeline that polls it. It
        // is declared before the cipher and the options because both keep its address.
        std::atomic<bool> cancel{c.cancelBefore};
        ScriptedCipher cipher;
        cipher.cancelAfter = c.cancelAfter;
        cipher.failAt = c.failAt;
        cipher.cancel = &cancel;
        EncryptOptions options;
        options.cancel = &cancel;
        EXPECT_EQ(RunPipeline(files, plain.size(), cipher, GetParam(), options).failure, c.failure);
        EXPECT_EQ(cipher.calls, c.chunksEncrypted);
        EXPECT_EQ(files.Written().size(), c.bytesWritten);
    }
}

TEST_P(ChunkPipelineTest, ReadAndWriteErrorsCarryTheirErrno)
{
    TempDir dir;
    // Both halves can share this cipher, as its defaults never fail or cancel; each error comes
    // from a descriptor alone.
    ScriptedCipher cipher;
    {
        // A folder opens for reading, but read() fails on it.
        const UniqueFd folder(open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
        const UniqueFd out(open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600));
        Sha256 digest;
        TargetWriter target(out.get(), digest);
        const StreamResult result =
            EncryptChunksToTarget({folder.get(), 10}, cipher, target, {}, GetParam());
        // With 10 bytes expected the pipeline has to read, and the errno of that read must come
        // back in the result.
        EXPECT_EQ(result.failure, StreamResult::Failure::Read);
        EXPECT_EQ(result.error, EISDIR);
    }
    {
        WriteFile(dir / "in", PatternBytes(100));
        const UniqueFd in(open((dir / "in").c_str(), O_RDONLY));
        // Writing to a descriptor opened only for reading fails with EBADF. With WriterBeside the
        // error arises on another thread and must still reach the caller with its errno.
        const UniqueFd readOnly(open((dir / "in").c_str(), O_RDONLY));
        Sha256 digest;
        TargetWriter target(readOnly.get(), digest);
        const StreamResult result =
            EncryptChunksToTarget({in.get(), 100}, cipher, target, {}, GetParam());
        EXPECT_EQ(result.failure, StreamResult::Failure::Write);
        EXPECT_EQ(result.error, EBADF);
    }
}

// GCM's last chunk goes to the cipher as it is, an empty one too.
TEST_P(ChunkPipelineTest, EveryChunkButTheLastIsWholeAndTheLastIsPadded)
{
    constexpr ContentCipherKind des = ContentCipherKind::TripleDesCbc;
    constexpr ContentCipherKind aes = ContentCipherKind::Aes256Cbc;
    constexpr ContentCipherKind gcm = ContentCipherKind::Aes256Gcm;
    struct Case {
        ContentCipherKind kind;
        std::size_t size;
        std::vector<std::size_t> chunks;
    };
    // CBC adds between one byte and a whole block. For 8-byte blocks 13 becomes 16; for 16-byte
    // blocks 16 becomes 32, and the 17 left after two chunks become 32. Content that ends on a
    // chunk edge gets its padding as a separate chunk, while GCM gets 17 as 17 and an empty last
    // chunk as 0.
    const std::vector<Case> cases{
        {des, 0, {8}},
        {des, 13, {16}},
        {des, kChunkSize, {kChunkSize, 8}},
        {des, 2 * kChunkSize + 1, {kChunkSize, kChunkSize, 8}},
        {aes, 0, {16}},
        {aes, 13, {16}},
        {aes, 16, {32}},
        {aes, kChunkSize, {kChunkSize, 16}},
        {aes, 2 * kChunkSize + 17, {kChunkSize, kChunkSize, 32}},
        {gcm, 0, {0}},
        {gcm, 13, {13}},
        {gcm, 16, {16}},
        {gcm, kChunkSize, {kChunkSize, 0}},
        {gcm, 2 * kChunkSize + 17, {kChunkSize, kChunkSize, 17}},
    };
    for (const auto& [kind, size, chunks] : cases) {
        SCOPED_TRACE(std::string(CipherName(kind)) + " " + std::to_string(size));
        Files files(PatternBytes(size));
        ScriptedCipher cipher(kind);
        ASSERT_EQ(RunPipeline(files, size, cipher, GetParam()).failure,
                  StreamResult::Failure::None);
        // Comparing the whole list checks the order and number of the calls as well as the sizes,
        // so a missing empty chunk for GCM would show.
        EXPECT_EQ(cipher.sizes, chunks);
    }
}

// Runs each test of this fixture once for each way of writing, with the stage as the name's
// suffix.
INSTANTIATE_TEST_SUITE_P(Stages, ChunkPipelineTest, ::testing::ValuesIn(kStages),
                         [](const auto& param) { return StagesName(param.param); });

} // namespace
} // namespace parcelock::test
