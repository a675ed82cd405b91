// How the cleanup of temporaries tells this program's messages from other
// files, and a complete message from one cut short.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/message_start.h"

namespace parcelock::test {
namespace {

using Bytes = std::vector<unsigned char>;

// Gives OwnMessageLength the first bytes of various files and checks the total message length it
// works out, or that it gives none. Join builds most starts from an outer header, a content type
// and the beginning of the content. The first two types below are accepted ones, and the third is
// well formed but must be refused.
const Bytes kEnvelopedData{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
const Bytes kAuthEnvelopedData{0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7,
                               0x0D, 0x01, 0x09, 0x10, 0x01, 0x17};
// pkcs7-data (1.2.840.113549.1.7.1): a ContentInfo, but none of ours.
const Bytes kData{0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};

// Appends the parts in order with nothing between them, so a row's header bytes sit directly
// before its content type.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(OwnMessageLengthTest, JudgesTheStartOfAFile)
{
    struct Row {
        const char* name;
        Bytes start;
        std::optional<std::uint64_t> length;
    };
    // Accepted rows have these two bytes after the type; NoContentAfterTheType puts others there
    // and expects no length.
    const Bytes content{0xA0, 0x80};
    // The expected length is the header's size plus the length it states, not the number of bytes
    // supplied: TwoLengthBytes has a 4-byte header stating 0x100, which makes 260. Many refused
    // rows change one thing in an accepted one, as OtherContentType does with ShortLength.
    const std::vector<Row> rows{
        {"ShortLength", Join({{0x30, 0x40}, kEnvelopedData, content}), 2 + 0x40},
        {"TwoLengthBytes", Join({{0x30, 0x82, 0x01, 0x00}, kEnvelopedData, content}), 4 + 0x100},
        {"EightLengthBytes",
         Join({{0x30, 0x88, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x05},
               kEnvelopedData,
               content}),
         10 + (std::uint64_t{1} << 40) + 5},
        {"AuthEnvelopedData", Join({{0x30, 0x82, 0x12, 0x34}, kAuthEnvelopedData, content}),
         4 + 0x1234},
        {"OtherContentType", Join({{0x30, 0x40}, kData, content}), std::nullopt},
        {"NoContentAfterTheType", Join({{0x30, 0x40}, kEnvelopedData, {0x04, 0x01}}), std::nullopt},
        {"NotASequence", Join({{0x31, 0x40}, kEnvelopedData, content}), std::nullopt},
        {"IndefiniteLength", Join({{0x30, 0x80}, kEnvelopedData, content}), std::nullopt},
        {"NineLengthBytes",
         Join({{0x30, 0x89, 0, 0, 0, 0, 0, 0, 0, 0, 1}, kEnvelopedData, content}), std::nullopt},
        {"LengthBeyondAnyFile",
         Join({{0x30, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
               kEnvelopedData,
               content}),
         std::nullopt},
        {"CutInTheType",
         Join({{0x30, 0x40}, Bytes(kEnvelopedData.begin(), kEnvelopedData.end() - 1)}),
         std::nullopt},
        {"CutInTheLength", Bytes{0x30, 0x82, 0x01}, std::nullopt},
        {"Empty", Bytes{}, std::nullopt},
        {"Text", Bytes{'h', 'e', 'l', 'l', 'o'}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Keeps the table honest: a row longer than kMessageStartBytes would test more than the
        // start of a file.
        EXPECT_LE(row.start.size(), kMessageStartBytes);
        // An empty optional equals only another empty one, so a refused row fails even if the
        // length returned is 0.
        EXPECT_EQ(OwnMessageLength(row.start), row.length);
    }
}

} // namespace
} // namespace parcelock::test
