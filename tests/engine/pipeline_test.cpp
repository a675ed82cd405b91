// The streaming stage on its own: a source whose size is not what was measured.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <openssl/evp.h>

#include "chunk_pipeline.h"
#include "tests/support/test_support.h"

namespace parcelock::test {
namespace {

struct SizeCase {
    std::size_t actual;
    std::uint64_t expected;
    StreamResult::Failure failure;
};

TEST(ChunkPipelineTest, SourceMustHaveTheMeasuredSize)
{
    const std::vector<SizeCase> cases{
        {100, 100, StreamResult::Failure::None},
        {kChunkSize, kChunkSize, StreamResult::Failure::None},
        {100, 99, StreamResult::Failure::SizeChanged},  // grew
        {100, 101, StreamResult::Failure::SizeChanged}, // shrank
        {kChunkSize + 1, kChunkSize, StreamResult::Failure::SizeChanged},
        {kChunkSize, kChunkSize + 1, StreamResult::Failure::SizeChanged},
        {0, 5, StreamResult::Failure::SizeChanged},
    };
    const unsigned char key[24] = {1, 2, 3};
    const unsigned char iv[8] = {};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.actual) + " read, " + std::to_string(c.expected) +
                     " measured");
        TempDir dir;
        WriteFile(dir / "in", PatternBytes(c.actual));
        const UniqueFd in(open((dir / "in").c_str(), O_RDONLY));
        const UniqueFd out(open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600));
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        ASSERT_EQ(EVP_EncryptInit_ex2(ctx, EVP_des_ede3_cbc(), key, iv, nullptr), 1);

        ChunkPipeline pipeline;
        ASSERT_TRUE(pipeline.Allocate());
        const StreamResult result = pipeline.Run(in.get(), c.expected, out.get(), ctx, {});
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(result.failure, c.failure);
        if (c.failure == StreamResult::Failure::None) {
            EXPECT_EQ(fs::file_size(dir / "out"), 8 * (c.actual / 8 + 1));
        }
    }
}

TEST(ChunkPipelineTest, OutputMatchesOneShotEncryption)
{
    const std::string plain = PatternBytes(2 * kChunkSize + 3);
    const unsigned char key[24] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    const unsigned char iv[8] = {1, 1, 2, 3, 5, 8, 13, 21};

    std::string expected(plain.size() + 8, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    int tail = 0;
    ASSERT_EQ(EVP_EncryptInit_ex2(ctx, EVP_des_ede3_cbc(), key, iv, nullptr), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(expected.data()), &n,
                                reinterpret_cast<const unsigned char*>(plain.data()),
                                static_cast<int>(plain.size())),
              1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(expected.data()) + n,
                                  &tail),
              1);
    expected.resize(static_cast<std::size_t>(n + tail));

    TempDir dir;
    WriteFile(dir / "in", plain);
    const UniqueFd in(open((dir / "in").c_str(), O_RDONLY));
    const UniqueFd out(open((dir / "out").c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(EVP_EncryptInit_ex2(ctx, EVP_des_ede3_cbc(), key, iv, nullptr), 1);
    ChunkPipeline pipeline;
    ASSERT_TRUE(pipeline.Allocate());
    EXPECT_EQ(pipeline.Run(in.get(), plain.size(), out.get(), ctx, {}).failure,
              StreamResult::Failure::None);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ReadFile(dir / "out") == expected);
}

} // namespace
} // namespace parcelock::test
