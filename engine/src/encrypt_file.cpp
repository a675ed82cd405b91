#include "encrypt_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <array>
#include <cerrno>
#include <vector>

#include "atomic_file.h"
#include "certificate_reader.h"
#include "chunk_pipeline.h"
#include "content_cipher.h"
#include "envelope_format.h"
#include "exception_guard.h"
#include "file_io.h"
#include "openssl_util.h"

namespace parcelock {

namespace {

std::string SystemText(int code)
{
    std::string text;
    FormatSystemError(text, code);
    return text;
}

// Wipes the key material when it goes, on every path.
struct ContentKey {
    ContentKeyBytes bytes{};
    ~ContentKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool EncryptKeyForRecipient(OSSL_LIB_CTX* libraryContext, EVP_PKEY* publicKey,
                            const ContentKey& key, std::vector<std::uint8_t>& out)
{
    ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libraryContext, publicKey, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &length, key.bytes.data(), key.bytes.size()) != 1) {
        return false;
    }
    out.resize(length);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, key.bytes.data(), key.bytes.size()) != 1) {
        return false;
    }
    out.resize(length);
    return true;
}

// The message formats; each ends as the caller's log line expects.
std::string ReadSourceFailed(const std::string& reason)
{
    return "Error reading source file. " + reason + ". Could not get the source data.\n";
}
std::string EncryptFailed(const std::string& reason)
{
    return "Error in CryptEncryptMessage. " + reason + ". Could not encrypt the data.\n";
}
std::string OpenDestinationFailed(const std::string& path, const std::string& reason)
{
    return "Error opening ciphertext file (destination file) " + path + ". " + reason + "\n";
}
// Why the destination could not be created or given its name.
std::string DestinationFailed(AtomicFile::Outcome outcome, const std::string& path, int error)
{
    switch (outcome) {
    case AtomicFile::Outcome::Exists:
        return kDestinationExistsMessage;
    case AtomicFile::Outcome::Directory:
        return OpenDestinationFailed(path, SystemText(EISDIR));
    case AtomicFile::Outcome::NotRegular:
        return OpenDestinationFailed(path, "Not a regular file");
    default:
        return OpenDestinationFailed(path, SystemText(error));
    }
}
std::string WriteFailed(const std::string& reason)
{
    return "Error writing data to file. " + reason +
           ". Could not write the encrypted data to the destination file.\n";
}

} // namespace

static int EncryptFileUnguarded(OSSL_LIB_CTX* libraryContext, const std::string& sourcePath,
                                const std::string& destinationPath,
                                const std::string& certificatePath, std::string& message,
                                const std::string& discoveryDirectory,
                                const EncryptOptions& options)
{
    message.clear();
    ERR_clear_error();

    const UniqueFd source = OpenForReading(sourcePath, options.cancel);
    if (!source && errno == EINTR) {
        message = kCancelledMessage;
        return 0;
    }
    if (!source) {
        message = "Error opening source file " + sourcePath + ". " + SystemText(errno) + "\n";
        return 0;
    }

    CertificateFile certificateFile;
    if (OpenCertificateFile(certificatePath, discoveryDirectory, certificateFile, message,
                            options.cancel) != CertificateProblem::None) {
        return 0;
    }

    const std::unique_ptr<ContentCipher> cipher = OpenContentCipher(libraryContext, options.cipher);
    if (!cipher) {
        ERR_clear_error();
        message = "Your computer does not support High Encryption. To resolve this problem "
                  "Microsoft High Encryption Pack should be installed.";
        return 0;
    }

    RecipientCertificate certificate;
    if (ReadCertificate(libraryContext, certificateFile, certificate, message, options.cancel) !=
        CertificateProblem::None) {
        return 0;
    }
    const RecipientIdentity& recipient = certificate.identity;

    struct stat sourceInfo {};
    if (fstat(source.get(), &sourceInfo) != 0) {
        message = "Error reading source file. " + SystemText(errno) +
                  ". Could not get size of source data.\n";
        return 0;
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        message = "Error reading source file. Not a regular file. Could not get size of source "
                  "data.\n";
        return 0;
    }
    const auto sourceSize = static_cast<std::uint64_t>(sourceInfo.st_size);

    ChunkPipeline pipeline;
    if (!pipeline.Allocate()) {
        message =
            "Error. " + SystemText(ENOMEM) + ". Could not allocate memory for the source data.\n";
        return 0;
    }

    if (CheckRecipientKey(certificate, message) != CertificateProblem::None) {
        return 0;
    }
    EVP_PKEY* publicKey = X509_get0_pubkey(certificate.x509.get());

    ContentKey key;
    ContentIv iv{};
    std::vector<std::uint8_t> encryptedKey;
    const RandomSource random = [libraryContext](std::span<std::uint8_t> out) {
        return RAND_priv_bytes_ex(libraryContext, out.data(), out.size(), 0) == 1;
    };
    std::string keyError;
    if (!DrawContentKey(*cipher, random, key.bytes, iv, keyError)) {
        const std::string libraryError = ossl::TakeErrorText();
        message = EncryptFailed(libraryError.empty() ? keyError : libraryError);
        return 0;
    }
    if (!EncryptKeyForRecipient(libraryContext, publicKey, key, encryptedKey)) {
        message = EncryptFailed(ossl::TakeErrorText());
        return 0;
    }

    AtomicFile destination(destinationPath, options.replaceExisting);
    if (const AtomicFile::Outcome created = destination.Create();
        created != AtomicFile::Outcome::Done) {
        message = DestinationFailed(created, destinationPath, errno);
        return 0;
    }
    fault_seam::Reach(fault_seam::afterDestinationCreated);
    const ContentAlgorithm& algorithm = cipher->algorithm();
    const der::Bytes header =
        BuildEnvelopeHeader(recipient, encryptedKey, algorithm, iv,
                            EncryptedContentLength(sourceSize, algorithm.blockSize));
    if (!WriteAll(destination.fd(), header.data(), header.size(), options.cancel)) {
        message = errno == EINTR ? kCancelledMessage : WriteFailed(SystemText(errno));
        return 0;
    }

    const StreamResult streamed =
        pipeline.Run(source.get(), sourceSize, destination.fd(), *cipher, options);
    switch (streamed.failure) {
    case StreamResult::Failure::None:
        break;
    case StreamResult::Failure::Read:
        message = ReadSourceFailed(SystemText(streamed.error));
        return 0;
    case StreamResult::Failure::SizeChanged:
        message = ReadSourceFailed("The file changed size while it was read");
        return 0;
    case StreamResult::Failure::Cipher:
        message = EncryptFailed(cipher->ErrorText());
        return 0;
    case StreamResult::Failure::Write:
        message = WriteFailed(SystemText(streamed.error));
        return 0;
    case StreamResult::Failure::Cancelled:
        message = kCancelledMessage;
        return 0;
    }

    if (!destination.Sync()) {
        message = WriteFailed(SystemText(errno));
        return 0;
    }
    if (options.cancel != nullptr && options.cancel->load()) {
        message = kCancelledMessage;
        return 0;
    }
    if (const AtomicFile::Outcome committed = destination.Commit();
        committed != AtomicFile::Outcome::Done) {
        message = DestinationFailed(committed, destinationPath, errno);
        return 0;
    }
    return 1;
}

int EncryptFileInLibraryContext(OSSL_LIB_CTX* libraryContext, const std::string& sourcePath,
                                const std::string& destinationPath,
                                const std::string& certificatePath, std::string& message,
                                const std::string& discoveryDirectory,
                                const EncryptOptions& options)
{
    return GuardExceptions(message, [&] {
        return EncryptFileUnguarded(libraryContext, sourcePath, destinationPath, certificatePath,
                                    message, discoveryDirectory, options);
    });
}

int EncryptFileForRecipient(const std::string& sourcePath, const std::string& destinationPath,
                            const std::string& certificatePath, std::string& message,
                            const std::string& discoveryDirectory, const EncryptOptions& options)
{
    return EncryptFileInLibraryContext(nullptr, sourcePath, destinationPath, certificatePath,
                                       message, discoveryDirectory, options);
}

} // namespace parcelock
