// The content cipher from OpenSSL's EVP interface, padding switched off
// (the engine pads CBC; GCM needs none).

#include <openssl/evp.h>

#include <algorithm>
#include <array>

#include "content_cipher.h"
#include "openssl_util.h"

namespace parcelock {

namespace {

// One EVP cipher context used for one message at a time: SetKey starts it, EncryptBlocks advances
// it and Finish ends it. SetKey here reports Accepted or Failed but not Weak, so DrawContentKey
// stops after its first draw.
class OpenSslContentCipher final : public ContentCipher {
public:
    OpenSslContentCipher(ContentCipherKind kind, ossl::CipherPtr cipher, ossl::CipherCtxPtr context)
        : ContentCipher(kind), m_cipher(std::move(cipher)), m_context(std::move(context))
    {}

    KeyStatus SetKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) override
    {
        if (key.size() != algorithm().keySize || iv.size() != algorithm().ivSize) {
            return KeyStatus::Failed; // EVP would read past a short buffer
        }
        // Padding is switched off after each init; with it on, EVP would hold back a block, and
        // the output of a chunk would no longer match its input in place.
        if (EVP_EncryptInit_ex2(m_context.get(), m_cipher.get(), key.data(), iv.data(), nullptr) !=
                1 ||
            EVP_CIPHER_CTX_set_padding(m_context.get(), 0) != 1) {
            return KeyStatus::Failed;
        }
        return KeyStatus::Accepted;
    }

    bool EncryptBlocks(std::span<std::uint8_t> data) override
    {
        // EVP counts in int; a chunk is far smaller, but stay correct for any span.
        constexpr std::size_t kStep = std::size_t{1} << 30;
        // A span of 2.5 GiB goes through in steps of 1, 1 and 0.5 GiB; the chaining state stays in
        // the context between them. An empty span makes no call and succeeds.
        for (std::size_t at = 0; at < data.size(); at += kStep) {
            const std::size_t length = std::min(kStep, data.size() - at);
            int outLength = 0;
            // Input and output are the same bytes. A shorter outLength means that EVP kept a
            // partial block back, which would leave plain bytes in the buffer, so it counts as a
            // failure.
            if (EVP_EncryptUpdate(m_context.get(), data.data() + at, &outLength, data.data() + at,
                                  static_cast<int>(length)) != 1 ||
                static_cast<std::size_t>(outLength) != length) {
                return false;
            }
        }
        return true;
    }

    // GCM's EVP_EncryptFinal_ex writes nothing: it only makes the tag.
    bool Finish(std::span<std::uint8_t> tag) override
    {
        if (tag.size() != algorithm().tagSize) {
            return false;
        }
        // CBC ends here without a call to EVP: with padding off and whole blocks given, nothing is
        // left to flush.
        if (tag.empty()) {
            return true;
        }
        std::array<std::uint8_t, kMaxContentBlockSize> none{};
        int outLength = 0;
        // The order matters: GCM's tag can be fetched only after the final call has completed it.
        return EVP_EncryptFinal_ex(m_context.get(), none.data(), &outLength) == 1 &&
               outLength == 0 &&
               EVP_CIPHER_CTX_ctrl(m_context.get(), EVP_CTRL_AEAD_GET_TAG,
                                   static_cast<int>(tag.size()), tag.data()) == 1;
    }

    std::string ErrorText() override { return ossl::TakeErrorText(); }

private:
    ossl::CipherPtr m_cipher;
    // EVP_CIPHER_CTX_free wipes the key schedule.
    ossl::CipherCtxPtr m_context;
};

} // namespace

std::unique_ptr<ContentCipher> OpenContentCipher(OSSL_LIB_CTX* libraryContext,
                                                 ContentCipherKind kind)
{
    // A failed fetch or allocation gives nullptr and may leave entries in OpenSSL's error queue;
    // the caller clears them.
    ossl::CipherPtr cipher(
        EVP_CIPHER_fetch(libraryContext, ContentAlgorithmOf(kind).name, nullptr));
    ossl::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    if (!cipher || !context) {
        return nullptr;
    }
    return std::make_unique<OpenSslContentCipher>(kind, std::move(cipher), std::move(context));
}

const char* ContentCipherLibrary()
{
    return "OpenSSL";
}

} // namespace parcelock
