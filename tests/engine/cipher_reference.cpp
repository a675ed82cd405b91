/*
 * Computes through OpenSSL's EVP interface the ciphertext and GCM tag that tests compare a content
 * cipher with, and makes repeatable keys and IVs. ReferenceEncrypt and ReferenceGcmTag each create
 * a context of their own and run the same encryption helper; the tag is then read from that
 * context, because it exists only once encryption has finished. A failed step returns a readable
 * message in place of the bytes, so the caller's comparison fails and names the cause.
 */
#include "tests/engine/cipher_reference.h"

#include <openssl/evp.h>

#include <memory>

namespace parcelock::test {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const EVP_CIPHER* EvpCipherOf(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return EVP_aes_256_cbc();
    case ContentCipherKind::Aes256Gcm:
        return EVP_aes_256_gcm();
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return EVP_des_ede3_cbc();
}

// Encrypts plain with OpenSSL's own padding (CBC) into out; the context is
// left finished, for GCM's tag.
bool EvpEncrypt(EVP_CIPHER_CTX* ctx, ContentCipherKind kind, const std::string& plain,
                const ContentKeyBytes& key, const ContentIv& iv, bool padded, std::string& out)
{
    const EVP_CIPHER* cipher = EvpCipherOf(kind);
    // EVP takes bare pointers and reads as many bytes as the cipher needs, so a short key or IV
    // would be read past its end.
    if (key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)) ||
        iv.size() != static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher))) {
        out = "reference key or IV of the wrong size";
        return false;
    }
    // Padding adds at most one block: 16 bytes under AES-CBC become 32. The resize after
    // encryption cuts off what was not used.
    out.assign(plain.size() + kMaxContentBlockSize, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int n = 0;
    int tail = 0;
    // The padding setting belongs to the initialised context, so it follows the init; the final
    // call writes behind the n bytes of the update.
    if (EVP_EncryptInit_ex2(ctx, cipher, key.data(), iv.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, padded ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx, outBytes, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, outBytes + n, &tail) != 1) {
        out = "reference encryption failed";
        return false;
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return true;
}

} // namespace

std::string ReferenceEncrypt(const std::string& plain, const ContentKeyBytes& key,
                             const ContentIv& iv, bool padded, ContentCipherKind kind)
{
    const CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string out;
    EvpEncrypt(ctx.get(), kind, plain, key, iv, padded, out);
    return out;
}

std::string ReferenceGcmTag(const std::string& plain, const ContentKeyBytes& key,
                            const ContentIv& nonce)
{
    const CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    std::string out;
    if (!EvpEncrypt(ctx.get(), ContentCipherKind::Aes256Gcm, plain, key, nonce, false, out)) {
        return out;
    }
    std::string tag(16, '\0');
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) != 1) {
        return "reference tag failed";
    }
    return tag;
}

ContentKeyBytes SampleKey(std::uint8_t seed, ContentCipherKind kind)
{
    const ContentAlgorithm& algorithm = ContentAlgorithmOf(kind);
    ContentKeyBytes key(algorithm.keySize);
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The cast wraps the sum to a byte. Seed 1 gives 36, 89, and so on; for DES, parity then
        // turns these two into 37 and 88.
        key[i] = static_cast<std::uint8_t>(seed * 29 + i * 53 + 7);
    }
    if (algorithm.desParity) {
        SetDesParity(key);
    }
    return key;
}

ContentIv SampleIv(std::uint8_t seed, ContentCipherKind kind)
{
    ContentIv iv(ContentAlgorithmOf(kind).ivSize);
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<std::uint8_t>(seed * 17 + i * 31 + 3);
    }
    return iv;
}

const char* CipherName(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return "Aes256Cbc";
    case ContentCipherKind::Aes256Gcm:
        return "Aes256Gcm";
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return "TripleDesCbc";
}

} // namespace parcelock::test
