/*
 * Computes SHA-256 through OpenSSL, in pieces or in one go, and formats it as hex. A single flag,
 * m_ok, carries any failure from the constructor through Update to FinishHex, so callers may check
 * just the final string.
 */
#include "digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace parcelock {

Sha256::Sha256(OSSL_LIB_CTX* libraryContext) : m_ctx(EVP_MD_CTX_new())
{
    // The fetched digest may be released at the end of the constructor: the context keeps its own
    // reference.
    const ossl::MdPtr md(EVP_MD_fetch(libraryContext, "SHA256", nullptr));
    m_ok = m_ctx && md && EVP_DigestInit_ex2(m_ctx.get(), md.get(), nullptr) == 1;
    if (!m_ok) {
        ERR_clear_error();
    }
}

void Sha256::Update(std::span<const std::uint8_t> bytes)
{
    if (m_ok && !bytes.empty() && EVP_DigestUpdate(m_ctx.get(), bytes.data(), bytes.size()) != 1) {
        m_ok = false;
        ERR_clear_error();
    }
}

std::string Sha256::FinishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_ok || EVP_DigestFinal_ex(m_ctx.get(), digest, &length) != 1) {
        m_ok = false;
        ERR_clear_error();
        return {};
    }
    // A second FinishHex therefore returns an empty string.
    m_ok = false; // finished: no more updates
    return LowerHex({digest, length});
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes)
{
    Sha256 digest;
    digest.Update(bytes);
    return digest.FinishHex();
}

std::string LowerHex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) {
        // High nibble first: 0x3A becomes "3a".
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

} // namespace parcelock
