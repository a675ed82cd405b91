// The raw speed of each content cipher (DES-EDE3-CBC, AES-256-CBC) in each
// library: 1 MiB buffers encrypted in place, one after the other, on one
// thread. No file, no envelope: the limit for encrypting one file, and the
// figure that decides which library encrypts which cipher.
//
// usage: cipher_speed [MIB=256] [CIPHER]   (CIPHER: des-ede3-cbc or aes-256-cbc; default both)
// prints "<cipher> <library> <MB/s> <seconds> <CPU seconds>" per line; MB/s is of wall time

#include <gcrypt.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBuffer = std::size_t{1} << 20;

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Wall and processor time of one library's run.
class Stopwatch {
public:
    void Report(const char* cipher, const char* library, std::size_t mib) const
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - m_wall).count();
        std::printf("%s %s %.2f %.3f %.3f\n", cipher, library,
                    static_cast<double>(mib * kBuffer) / 1e6 / seconds, seconds,
                    CpuSeconds() - m_cpu);
    }

private:
    Clock::time_point m_wall = Clock::now();
    double m_cpu = CpuSeconds();
};

struct Cipher {
    const char* name; // as the bench prints it
    const char* openSslName;
    int gcryptAlgorithm;
    std::size_t keySize;
    std::size_t blockSize;
};

// A fixed key that no library calls weak (the DES parts have odd parity).
constexpr unsigned char kKey[32] = {
    0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1, 0x0E, 0x32, 0x92, 0x32, 0xEA, 0x6D, 0x0D, 0x73,
    0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x5B, 0x3A, 0x19, 0x08, 0xF7, 0xE6, 0xD5, 0xC4};
constexpr unsigned char kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

bool OpenSsl(const Cipher& cipher, std::vector<unsigned char>& buffer, std::size_t mib)
{
    const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> algorithm(
        EVP_CIPHER_fetch(nullptr, cipher.openSslName, nullptr), &EVP_CIPHER_free);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!algorithm || !ctx ||
        EVP_EncryptInit_ex2(ctx.get(), algorithm.get(), kKey, kIv, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        return false;
    }
    const Stopwatch stopwatch;
    for (std::size_t i = 0; i < mib; ++i) {
        int n = 0;
        if (EVP_EncryptUpdate(ctx.get(), buffer.data(), &n, buffer.data(),
                              static_cast<int>(buffer.size())) != 1) {
            return false;
        }
    }
    stopwatch.Report(cipher.name, "openssl", mib);
    return true;
}

bool Gcrypt(const Cipher& cipher, std::vector<unsigned char>& buffer, std::size_t mib)
{
    gcry_cipher_hd_t handle = nullptr;
    if (gcry_cipher_open(&handle, cipher.gcryptAlgorithm, GCRY_CIPHER_MODE_CBC, 0) != 0) {
        return false;
    }
    const std::unique_ptr<gcry_cipher_handle, decltype(&gcry_cipher_close)> owner(
        handle, &gcry_cipher_close);
    if (gcry_cipher_setkey(handle, kKey, cipher.keySize) != 0 ||
        gcry_cipher_setiv(handle, kIv, cipher.blockSize) != 0) {
        return false;
    }
    const Stopwatch stopwatch;
    for (std::size_t i = 0; i < mib; ++i) {
        if (gcry_cipher_encrypt(handle, buffer.data(), buffer.size(), nullptr, 0) != 0) {
            return false;
        }
    }
    stopwatch.Report(cipher.name, "libgcrypt", mib);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    std::vector<unsigned char> buffer(kBuffer);
    if (mib == 0 || RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
        std::fprintf(stderr, "usage: cipher_speed [MIB] [CIPHER]\n");
        return 2;
    }
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
        std::fprintf(stderr, "cipher_speed: libgcrypt cannot be used\n");
        return 1;
    }
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    const Cipher ciphers[] = {
        {"des-ede3-cbc", "DES-EDE3-CBC", GCRY_CIPHER_3DES, 24, 8},
        {"aes-256-cbc", "AES-256-CBC", GCRY_CIPHER_AES256, 32, 16},
    };
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Cipher& cipher : ciphers) {
        if (!only.empty() && only != cipher.name) {
            continue;
        }
        if (!OpenSsl(cipher, buffer, mib) || !Gcrypt(cipher, buffer, mib)) {
            std::fprintf(stderr, "cipher_speed: a library failed on %s\n", cipher.name);
            return 1;
        }
    }
    return 0;
}
