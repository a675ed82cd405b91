// The content cipher from libgcrypt, whose x86-64 assembly DES is the faster
// of the two libraries; its AES-NI AES-256-CBC is as fast as OpenSSL's or a
// little faster (bench/cipher_speed), and it has GCM with its tag as well.
// OpenSSL still draws the key and wraps it.

#include <gcrypt.h>

#include <memory>
#include <mutex>
#include <type_traits>

#include "content_cipher.h"

namespace parcelock {

namespace {

// Initialises libgcrypt once per process, as a library must: it leaves alone
// an application that has already finished its own initialisation. Secure
// memory stays off: it would lock pages and change privileges process-wide,
// which is the application's decision, and the key lives only as long as
// one cipher handle, which wipes it on close.
bool InitialiseLibgcrypt()
{
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            usable = gcry_check_version(GCRYPT_VERSION) != nullptr;
            return;
        }
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
            return;
        }
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        usable = true;
    });
    return usable;
}

struct HandleCloser {
    void operator()(std::remove_pointer_t<gcry_cipher_hd_t>* handle) const
    {
        gcry_cipher_close(handle);
    }
};
using HandlePtr = std::unique_ptr<std::remove_pointer_t<gcry_cipher_hd_t>, HandleCloser>;

class GcryptContentCipher final : public ContentCipher {
public:
    GcryptContentCipher(ContentCipherKind kind, HandlePtr handle)
        : ContentCipher(kind), m_handle(std::move(handle))
    {}

    KeyStatus SetKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) override
    {
        if (key.size() != algorithm().keySize || iv.size() != algorithm().ivSize) {
            m_error = gcry_error(GPG_ERR_INV_LENGTH); // libgcrypt would pad a short IV
            return KeyStatus::Failed;
        }
        m_error = gcry_cipher_setkey(m_handle.get(), key.data(), key.size());
        if (gcry_err_code(m_error) == GPG_ERR_WEAK_KEY) {
            return KeyStatus::Weak;
        }
        if (m_error == 0) {
            m_error = gcry_cipher_setiv(m_handle.get(), iv.data(), iv.size());
        }
        return m_error == 0 ? KeyStatus::Accepted : KeyStatus::Failed;
    }

    bool EncryptBlocks(std::span<std::uint8_t> data) override
    {
        m_error = gcry_cipher_encrypt(m_handle.get(), data.data(), data.size(), nullptr, 0);
        return m_error == 0;
    }

    bool Finish(std::span<std::uint8_t> tag) override
    {
        if (tag.size() != algorithm().tagSize) {
            m_error = gcry_error(GPG_ERR_INV_LENGTH);
            return false;
        }
        m_error = tag.empty() ? 0 : gcry_cipher_gettag(m_handle.get(), tag.data(), tag.size());
        return m_error == 0;
    }

    std::string ErrorText() override { return gcry_strerror(m_error); }

private:
    HandlePtr m_handle; // gcry_cipher_close wipes the key schedule
    gcry_error_t m_error = 0;
};

struct AlgorithmAndMode {
    int algorithm;
    int mode;
};

AlgorithmAndMode LibgcryptCipherOf(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return {GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_CBC};
    case ContentCipherKind::Aes256Gcm:
        return {GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM};
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return {GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_CBC};
}

} // namespace

std::unique_ptr<ContentCipher> OpenContentCipher(OSSL_LIB_CTX* /*libraryContext*/,
                                                 ContentCipherKind kind)
{
    const auto [algorithm, mode] = LibgcryptCipherOf(kind);
    if (!InitialiseLibgcrypt() || gcry_cipher_test_algo(algorithm) != 0) {
        return nullptr;
    }
    gcry_cipher_hd_t raw = nullptr;
    if (gcry_cipher_open(&raw, algorithm, mode, 0) != 0) {
        return nullptr;
    }
    return std::make_unique<GcryptContentCipher>(kind, HandlePtr(raw));
}

const char* ContentCipherLibrary()
{
    return "libgcrypt";
}

} // namespace parcelock
