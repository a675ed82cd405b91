/*
 * Walks a byte string as nested DER elements and stops at the first departure from the canonical
 * form. Check reads one element through ReadStrict, then gives a primitive one to PrimitiveProblem
 * and a constructed one to CheckChildren, which calls Check again on each child. An empty string
 * means no problem at that level or below. The offset is passed down the recursion so that a
 * message counts from the start of the outermost input.
 */
#include "tests/engine/strict_der.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace parcelock::test {
namespace {

constexpr std::uint8_t kConstructed = 0x20;
constexpr std::uint8_t kClassMask = 0xC0;
constexpr std::uint8_t kUniversal = 0x00;

struct Element {
    std::uint8_t tag = 0;
    std::size_t headerSize = 0;
    std::span<const std::uint8_t> whole;
    std::span<const std::uint8_t> content;
};

// The element at the start of input, its length checked for DER's one form.
std::optional<Element> ReadStrict(std::span<const std::uint8_t> input, std::string& problem)
{
    if (input.size() < 2) {
        problem = "truncated header";
        return std::nullopt;
    }
    // Low five bits all set announce a tag number continued in later octets; refusing it keeps the
    // tag to the one octet that the header size below counts on.
    if ((input[0] & 0x1F) == 0x1F) {
        problem = "high tag number";
        return std::nullopt;
    }
    std::uint64_t length = input[1];
    std::size_t header = 2;
    if (length == 0x80) {
        problem = "indefinite length";
        return std::nullopt;
    }
    if (length > 0x80) {
        const std::size_t octets = length & 0x7F;
        // Eight octets are the most that the 64-bit length can take without losing bits in the
        // shift below.
        if (octets > 8 || input.size() < 2 + octets) {
            problem = "length of too many octets";
            return std::nullopt;
        }
        if (input[2] == 0) {
            problem = "length with a leading zero octet";
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            length = (length << 8) | input[2 + i];
        }
        // 81 7F encodes 127, which fits the short form, and is refused; 81 80 encodes 128 and
        // passes with a header of 3.
        if (length < 0x80) {
            problem = "long form for a length under 128";
            return std::nullopt;
        }
        header += octets;
    }
    // The header is known to fit, so the subtraction cannot wrap, whereas adding a huge length to
    // the header could.
    if (length > input.size() - header) {
        problem = "content runs past its parent";
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(length);
    return Element{input[0], header, input.first(header + size), input.subspan(header, size)};
}

std::string PrimitiveProblem(const Element& e)
{
    const std::span<const std::uint8_t> c = e.content;
    switch (e.tag) {
    case 0x02: // INTEGER
        if (c.empty()) {
            return "empty INTEGER";
        }
        // 00 7F is refused since 7F alone is 127, but 00 80 is 128 and needs its zero to stay
        // positive; likewise FF 80 is refused and FF 7F passes.
        if (c.size() > 1 && ((c[0] == 0x00 && c[1] < 0x80) || (c[0] == 0xFF && c[1] >= 0x80))) {
            return "INTEGER with a redundant first octet";
        }
        return "";
    case 0x05: // NULL
        return c.empty() ? "" : "NULL with content";
    case 0x06: // OBJECT IDENTIFIER
        if (c.empty() || c.back() >= 0x80) {
            return "OBJECT IDENTIFIER cut short";
        }
        for (std::size_t i = 0; i < c.size(); ++i) {
            // 0x80 leads a part only at the start or after an octet without the high bit; inside a
            // part, as in 81 80 00, it is legitimate.
            if (c[i] == 0x80 && (i == 0 || c[i - 1] < 0x80)) {
                return "OBJECT IDENTIFIER part with a 0x80 lead";
            }
        }
        return "";
    default:
        return "";
    }
}

std::string Check(std::span<const std::uint8_t> bytes, std::size_t offset);

// X.690 11.6: a SET OF ascends by its elements' encodings, the shorter padded with zeros at
// its end.
bool SetOrderBefore(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    const std::size_t longest = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < longest; ++i) {
        const std::uint8_t x = i < a.size() ? a[i] : 0;
        const std::uint8_t y = i < b.size() ? b[i] : 0;
        if (x != y) {
            return x < y;
        }
    }
    // Equal encodings must give false for a valid sort order, so duplicates in a SET pass.
    return false;
}

// The elements of a constructed element, each strict, filling it exactly; a SET's in order.
std::string CheckChildren(const Element& e, std::size_t offset)
{
    std::vector<std::span<const std::uint8_t>> children;
    std::size_t at = 0;
    while (at < e.content.size()) {
        std::string problem;
        const auto child = ReadStrict(e.content.subspan(at), problem);
        if (!child) {
            return problem + " at " + std::to_string(offset + e.headerSize + at);
        }
        if (std::string inner = Check(child->whole, offset + e.headerSize + at); !inner.empty()) {
            return inner;
        }
        children.push_back(child->whole);
        at += child->whole.size();
    }
    if (e.tag == 0x31) {
        if (!std::is_sorted(children.begin(), children.end(), SetOrderBefore)) {
            return "SET OF out of order at " + std::to_string(offset);
        }
    }
    return "";
}

// bytes is exactly one element.
std::string Check(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    std::string problem;
    const auto e = ReadStrict(bytes, problem);
    if (!e) {
        return problem + " at " + std::to_string(offset);
    }
    // Only the outermost call can fail here, as CheckChildren passes each child cut to its own
    // size.
    if (e->whole.size() != bytes.size()) {
        return "bytes after the element at " + std::to_string(offset);
    }
    if ((e->tag & kConstructed) == 0) {
        const std::string primitive = PrimitiveProblem(*e);
        return primitive.empty() ? "" : primitive + " at " + std::to_string(offset);
    }
    // Both allowed tags include the constructed bit: 0x24, a constructed OCTET STRING, is refused,
    // while the context tag 0xA0 goes on to its children.
    if ((e->tag & kClassMask) == kUniversal && e->tag != 0x30 && e->tag != 0x31) {
        return "constructed form of a universal type other than SEQUENCE and SET at " +
               std::to_string(offset);
    }
    return CheckChildren(*e, offset);
}

} // namespace

std::string StrictDerProblem(std::span<const std::uint8_t> bytes)
{
    return Check(bytes, 0);
}

} // namespace parcelock::test
