#pragma once
// The bulk cipher of the content: three-key Triple DES or AES-256 in CBC mode,
// or AES-256 in GCM mode. Which library does the work is fixed when the engine
// is built; the rest of the engine sees only this interface. Padding and the
// key drawing are ours, so both libraries produce the same bytes for the same
// key and IV.

#include <openssl/types.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "envelope_format.h"

namespace parcelock {

// Key or IV bytes: room for the largest algorithm, used to the size its
// algorithm gives; a contiguous range, so it converts to a span. Wiped when it goes.
template <std::size_t Capacity>
class ContentBytes {
public:
    ContentBytes() = default;
    explicit ContentBytes(std::size_t size) { resize(size); }
    ContentBytes(const ContentBytes&) = default;
    ContentBytes& operator=(const ContentBytes&) = default;
    ~ContentBytes() { explicit_bzero(m_bytes.data(), m_bytes.size()); }

    void resize(std::size_t size) { m_size = std::min(size, Capacity); }
    std::size_t size() const { return m_size; }
    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::uint8_t* begin() { return data(); }
    std::uint8_t* end() { return data() + m_size; }
    const std::uint8_t* begin() const { return data(); }
    const std::uint8_t* end() const { return data() + m_size; }
    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }

    friend bool operator==(const ContentBytes& a, const ContentBytes& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    std::array<std::uint8_t, Capacity> m_bytes{};
    std::size_t m_size = 0;
};

using ContentKeyBytes = ContentBytes<kMaxContentKeySize>;
using ContentIv = ContentBytes<kMaxContentBlockSize>; // CBC's IV or GCM's nonce
using ContentTag = ContentBytes<kMaxContentTagSize>;

class ContentCipher {
public:
    enum class KeyStatus { Accepted, Weak, Failed };

    explicit ContentCipher(ContentCipherKind kind) : m_algorithm(ContentAlgorithmOf(kind)) {}
    virtual ~ContentCipher() = default;

    const ContentAlgorithm& algorithm() const { return m_algorithm; }

    // Starts a new message with this key and IV, of the algorithm's sizes.
    // Weak: the library refuses the key as a weak DES key; another must be drawn.
    virtual KeyStatus SetKey(std::span<const std::uint8_t> key,
                             std::span<const std::uint8_t> iv) = 0;

    // Encrypts data in place, continuing the chain; its size is a whole
    // number of blocks, but for the last call of a cipher that does not pad (GCM).
    virtual bool EncryptBlocks(std::span<std::uint8_t> data) = 0;

    // Ends the message after its last bytes: an authenticated cipher puts its
    // tag (algorithm().tagSize bytes) into tag; the others take an empty one.
    // False when the library fails, or tag has another size.
    virtual bool Finish(std::span<std::uint8_t> tag) = 0;

    // The library's reason for the last failure, without a line break.
    virtual std::string ErrorText() = 0;

private:
    const ContentAlgorithm& m_algorithm;
};

// Opens the cipher of the library the engine was built with; nullptr when that
// library does not offer it. libraryContext is OpenSSL's (nullptr for the
// default) and matters only when OpenSSL encrypts.
std::unique_ptr<ContentCipher> OpenContentCipher(OSSL_LIB_CTX* libraryContext,
                                                 ContentCipherKind kind);

// The name of the library behind OpenContentCipher, for diagnostics and tests.
const char* ContentCipherLibrary();

// Fills the buffer with random bytes; false when the source fails.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// Sets the low bit of each byte so that every byte has odd parity, as DES keys do.
void SetDesParity(std::span<std::uint8_t> key);

// Draws a key (with DES parity for Triple DES) and an IV (GCM: a nonce) of
// the cipher's sizes from random and hands them to cipher, drawing again while the cipher
// calls the key weak. False (with error) when the source fails, the cipher
// fails, or every one of a few draws is weak.
bool DrawContentKey(ContentCipher& cipher, const RandomSource& random, ContentKeyBytes& key,
                    ContentIv& iv, std::string& error);

// Appends the padding of the last block behind the length bytes of data:
// 1 to blockSize bytes, each holding their count. data must have room for a
// block more. Returns the padded length, a whole number of blocks.
std::size_t PadLastBlock(std::uint8_t* data, std::size_t length, std::size_t blockSize);

} // namespace parcelock
