// The raw cipher from file to file, for the bench only: the source read in
// 1 MiB chunks, encrypted with libgcrypt in CBC mode (the last block padded)
// and written to the target, on one thread. No envelope, no hash, no
// temporary: the limit for what encrypting a file can cost.
//
// usage: cipher_file des-ede3-cbc|aes-256-cbc SOURCE TARGET

#include <gcrypt.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

// A fixed key that no library calls weak (the DES parts have odd parity).
constexpr unsigned char kKey[32] = {
    0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1, 0x0E, 0x32, 0x92, 0x32, 0xEA, 0x6D, 0x0D, 0x73,
    0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x5B, 0x3A, 0x19, 0x08, 0xF7, 0xE6, 0xD5, 0xC4};
constexpr unsigned char kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

bool ReadFull(int fd, unsigned char* data, std::size_t size, std::size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Encrypts source into target; false on any failure.
bool Run(gcry_cipher_hd_t handle, std::size_t block, int source, int target)
{
    std::vector<unsigned char> buffer(kChunk + block);
    while (true) {
        std::size_t got = 0;
        if (!ReadFull(source, buffer.data(), kChunk, got)) {
            return false;
        }
        std::size_t length = got;
        const bool last = got < kChunk;
        if (last) {
            const std::size_t pad = block - got % block;
            std::memset(buffer.data() + got, static_cast<int>(pad), pad);
            length += pad;
        }
        if (gcry_cipher_encrypt(handle, buffer.data(), length, nullptr, 0) != 0 ||
            !WriteFull(target, buffer.data(), length)) {
            return false;
        }
        if (last) {
            return fdatasync(target) == 0;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool aes = argc == 4 && std::strcmp(argv[1], "aes-256-cbc") == 0;
    if (argc != 4 || (!aes && std::strcmp(argv[1], "des-ede3-cbc") != 0)) {
        std::fprintf(stderr, "usage: cipher_file des-ede3-cbc|aes-256-cbc SOURCE TARGET\n");
        return 2;
    }
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
        std::fprintf(stderr, "cipher_file: libgcrypt cannot be used\n");
        return 1;
    }
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    gcry_cipher_hd_t handle = nullptr;
    const std::size_t block = aes ? 16 : 8;
    if (gcry_cipher_open(&handle, aes ? GCRY_CIPHER_AES256 : GCRY_CIPHER_3DES, GCRY_CIPHER_MODE_CBC,
                         0) != 0) {
        return 1;
    }
    const std::unique_ptr<gcry_cipher_handle, decltype(&gcry_cipher_close)> owner(
        handle, &gcry_cipher_close);
    const int source = open(argv[2], O_RDONLY | O_CLOEXEC);
    const int target = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool done =
        source >= 0 && target >= 0 && gcry_cipher_setkey(handle, kKey, aes ? 32 : 24) == 0 &&
        gcry_cipher_setiv(handle, kIv, block) == 0 && Run(handle, block, source, target);
    if (source >= 0) {
        close(source);
    }
    if (target >= 0 && close(target) != 0) {
        return 1;
    }
    if (!done) {
        std::perror("cipher_file");
        return 1;
    }
    return 0;
}
