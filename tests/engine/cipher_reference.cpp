#include "tests/engine/cipher_reference.h"

#include <openssl/evp.h>

#include <memory>

namespace parcelock::test {

std::string ReferenceEncrypt(const std::string& plain, const ContentKeyBytes& key,
                             const ContentIv& iv, bool padded, ContentCipherKind kind)
{
    const EVP_CIPHER* cipher =
        kind == ContentCipherKind::Aes256Cbc ? EVP_aes_256_cbc() : EVP_des_ede3_cbc();
    if (key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher)) ||
        iv.size() != static_cast<std::size_t>(EVP_CIPHER_get_iv_length(cipher))) {
        return "reference key or IV of the wrong size";
    }
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    std::string out(plain.size() + kMaxContentBlockSize, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int n = 0;
    int tail = 0;
    if (EVP_EncryptInit_ex2(ctx.get(), cipher, key.data(), iv.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padded ? 1 : 0) != 1 ||
        EVP_EncryptUpdate(ctx.get(), outBytes, &n,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), outBytes + n, &tail) != 1) {
        return "reference encryption failed";
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

ContentKeyBytes SampleKey(std::uint8_t seed, ContentCipherKind kind)
{
    const ContentAlgorithm& algorithm = ContentAlgorithmOf(kind);
    ContentKeyBytes key(algorithm.keySize);
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(seed * 29 + i * 53 + 7);
    }
    if (algorithm.desParity) {
        SetDesParity(key);
    }
    return key;
}

ContentIv SampleIv(std::uint8_t seed, ContentCipherKind kind)
{
    ContentIv iv(ContentAlgorithmOf(kind).blockSize);
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<std::uint8_t>(seed * 17 + i * 31 + 3);
    }
    return iv;
}

const char* CipherName(ContentCipherKind kind)
{
    return kind == ContentCipherKind::Aes256Cbc ? "Aes256Cbc" : "TripleDesCbc";
}

} // namespace parcelock::test
