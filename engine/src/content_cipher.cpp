/*
 * Draws a content key and IV for a cipher and pads the last block of a message. DrawContentKey
 * sizes both buffers from the cipher's algorithm and leaves the accepted pair already loaded in
 * the cipher, so encryption can start straight after it. PadLastBlock works on its own.
 */
#include "content_cipher.h"

#include <bit>
#include <cstring>

namespace parcelock {

namespace {

// A random DES key is weak with a chance of about 2^-50, so a second weak
// draw in a row means the random source is broken, not unlucky.
constexpr int kKeyDraws = 4;

} // namespace

void SetDesParity(std::span<std::uint8_t> key)
{
    for (std::uint8_t& byte : key) {
        const auto high = static_cast<std::uint8_t>(byte & 0xFE);
        // For 0x06 two bits are set, so the low bit becomes 1 and gives 0x07; for 0x03 only 0x02
        // remains, already odd, and it stays 0x02.
        byte = static_cast<std::uint8_t>(high | (std::popcount(high) % 2 == 0 ? 1 : 0));
    }
}

bool DrawContentKey(ContentCipher& cipher, const RandomSource& random, ContentKeyBytes& key,
                    ContentIv& iv, std::string& error)
{
    const ContentAlgorithm& algorithm = cipher.algorithm();
    key.resize(algorithm.keySize);
    iv.resize(algorithm.ivSize);
    // The IV is drawn once, outside the loop: a weak key says nothing against it.
    if (!random(iv)) {
        error = "The random number generator failed";
        return false;
    }
    for (int draw = 0; draw < kKeyDraws; ++draw) {
        if (!random(key)) {
            error = "The random number generator failed";
            return false;
        }
        if (algorithm.desParity) {
            SetDesParity(key);
        }
        switch (cipher.SetKey(key, iv)) {
        case ContentCipher::KeyStatus::Accepted:
            return true;
        case ContentCipher::KeyStatus::Failed:
            error = cipher.ErrorText();
            return false;
        case ContentCipher::KeyStatus::Weak:
            break;
        }
    }
    error = "Only weak keys were drawn";
    return false;
}

std::size_t PadLastBlock(std::uint8_t* data, std::size_t length, std::size_t blockSize)
{
    // In 8-byte blocks, 21 bytes get 3 and become 24; 16 bytes get a full block of 8.
    const std::size_t pad = blockSize - length % blockSize;
    std::memset(data + length, static_cast<int>(pad), pad);
    return length + pad;
}

} // namespace parcelock
