#pragma once
// What the content cipher must produce, computed with OpenSSL's EVP interface
// and its own padding, independent of the engine's padding and library.

#include <cstdint>
#include <string>

#include "content_cipher.h"

namespace parcelock::test {

// DES-EDE3-CBC of plain, padding included unless padded is false (then the
// size must be a whole number of blocks).
std::string ReferenceEncrypt(const std::string& plain, const ContentKeyBytes& key,
                             const ContentIv& iv, bool padded = true);

// A fixed key (odd parity, not weak) and IV for known-answer checks.
ContentKeyBytes SampleKey(std::uint8_t seed = 1);
ContentIv SampleIv(std::uint8_t seed = 1);

} // namespace parcelock::test
