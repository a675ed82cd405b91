#pragma once
// SHA-256 for the certificate's fingerprint and for the bytes written to a
// target, as lower-case hex.

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "openssl_util.h"

namespace parcelock {

// A running SHA-256 over bytes given in pieces.
class Sha256 {
public:
    // ok() is false when the library context offers no SHA-256.
    explicit Sha256(OSSL_LIB_CTX* libraryContext = nullptr);
    bool ok() const { return m_ok; }

    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given so far, lower-case hex; empty on failure.
    std::string FinishHex();

private:
    ossl::MdCtxPtr m_ctx;
    bool m_ok = false;
};

// The SHA-256 of bytes, lower-case hex; empty on failure.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

// bytes as lower-case hex, two digits a byte.
std::string LowerHex(std::span<const std::uint8_t> bytes);

} // namespace parcelock
