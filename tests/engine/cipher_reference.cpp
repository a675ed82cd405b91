#include "tests/engine/cipher_reference.h"

#include <openssl/evp.h>

#include <memory>

namespace parcelock::test {

std::string ReferenceEncrypt(const std::string& plain, const ContentKeyBytes& key,
                             const ContentIv& iv, bool padded)
{
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    std::string out(plain.size() + kContentBlockSize, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int n = 0;
    int tail = 0;
    if (EVP_EncryptInit_ex2(ctx.get(), EVP_des_ede3_cbc(), key.data(), iv.data(), nullptr) != 1 ||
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

ContentKeyBytes SampleKey(std::uint8_t seed)
{
    ContentKeyBytes key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(seed * 29 + i * 53 + 7);
    }
    SetDesParity(key);
    return key;
}

ContentIv SampleIv(std::uint8_t seed)
{
    ContentIv iv{};
    for (std::size_t i = 0; i < iv.size(); ++i) {
        iv[i] = static_cast<std::uint8_t>(seed * 17 + i * 31 + 3);
    }
    return iv;
}

} // namespace parcelock::test
