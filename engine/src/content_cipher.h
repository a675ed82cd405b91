#pragma once
// The bulk cipher of the content: three-key Triple DES in CBC mode. Which
// library does the work is fixed when the engine is built; the rest of the
// engine sees only this interface. Padding and the key drawing are ours, so
// both libraries produce the same bytes for the same key and IV.

#include <openssl/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "envelope_format.h"

namespace parcelock {

// The sizes the message format fixes for its content algorithm.
inline constexpr std::size_t kContentBlockSize = kDesEde3BlockSize;
inline constexpr std::size_t kContentKeySize = kDesEde3KeySize;

using ContentKeyBytes = std::array<std::uint8_t, kContentKeySize>;
using ContentIv = std::array<std::uint8_t, kContentBlockSize>;

class ContentCipher {
public:
    enum class KeyStatus { Accepted, Weak, Failed };

    virtual ~ContentCipher() = default;

    // Starts a new message with this key and IV. Weak: the library refuses the
    // key as a weak DES key; another must be drawn.
    virtual KeyStatus SetKey(const ContentKeyBytes& key, const ContentIv& iv) = 0;

    // Encrypts data in place, continuing the chain; its size is a whole
    // number of blocks.
    virtual bool EncryptBlocks(std::span<std::uint8_t> data) = 0;

    // The library's reason for the last failure, without a line break.
    virtual std::string ErrorText() = 0;
};

// Opens the cipher of the library the engine was built with; nullptr when that
// library offers no three-key Triple DES in CBC mode. libraryContext is
// OpenSSL's (nullptr for the default) and matters only when OpenSSL encrypts.
std::unique_ptr<ContentCipher> OpenContentCipher(OSSL_LIB_CTX* libraryContext);

// The name of the library behind OpenContentCipher, for diagnostics and tests.
const char* ContentCipherLibrary();

// Fills the buffer with random bytes; false when the source fails.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// Sets the low bit of each byte so that every byte has odd parity, as DES keys do.
void SetDesParity(std::span<std::uint8_t> key);

// Draws a key with DES parity and an IV from random and hands them to cipher,
// drawing again while the cipher calls the key weak. False (with error) when
// the source fails, the cipher fails, or every one of a few draws is weak.
bool DrawContentKey(ContentCipher& cipher, const RandomSource& random, ContentKeyBytes& key,
                    ContentIv& iv, std::string& error);

// Appends the padding of the last block behind the length bytes of data:
// 1 to 8 bytes, each holding their count. data must have room for a block
// more. Returns the padded length, a whole number of blocks.
std::size_t PadLastBlock(std::uint8_t* data, std::size_t length);

} // namespace parcelock
