/*
 * Encrypts one source file for one or more recipients and gives the target its name only when
 * everything has succeeded. Each entry point opens the source and passes it to EncryptOpenSource,
 * which runs Prepare, Stream and Commit in that order, each only if the one before it succeeded.
 * They share one Run, which holds the open source, the keyed cipher, the encrypted keys, the
 * running digest and the target. Failures travel as Result values, and the entry points put an
 * exception guard around the whole.
 */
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
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "certificate_reader.h"
#include "chunk_pipeline.h"
#include "content_cipher.h"
#include "digest.h"
#include "envelope_format.h"
#include "exception_guard.h"
#include "test_points.h"
#include "file_io.h"
#include "key_agreement.h"
#include "messages.h"
#include "openssl_util.h"
#include "recipient_access.h"
#include "target_checks.h"

namespace parcelock {

namespace {

// Without a cancel flag a run cannot be cancelled.
bool CancelRequested(const EncryptOptions& options)
{
    return options.cancel != nullptr && options.cancel->load();
}

// Wipes the key material when it goes, on every path.
struct ContentKey {
    ContentKeyBytes bytes{};
    ~ContentKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// What preparing a run sets up for streaming and committing it.
struct Run {
    UniqueFd source;
    // Measured once; the header's content length is derived from it before any content is read.
    std::uint64_t sourceSize = 0;
    struct stat sourceAtStart {}; // what the source looked like before the first read
    // Borrowed from the caller's recipients, which must outlive the run.
    std::vector<const RecipientCertificate*> certificates;
    std::unique_ptr<ContentCipher> cipher;
    ContentKey key;
    ContentIv iv{};
    std::vector<std::vector<std::uint8_t>> encryptedKeys; // one per certificate, in order
    std::vector<der::Bytes> agreements; // the same: an EC certificate's RecipientInfo, else empty
    std::unique_ptr<Sha256> digest;
    std::unique_ptr<AtomicFile> target;
};

Result OpenSource(const SourceFile& source, const std::atomic<bool>* cancel, UniqueFd& out)
{
    out = OpenForReading(source.path, cancel);
    if (out) {
        return {};
    }
    // errno is saved before any other call can change it. EINTR is reported as a cancelled run
    // rather than as an unreadable source.
    const int error = errno;
    if (error == EINTR) {
        return Failure(Status::Cancelled, Text::Cancelled);
    }
    const Status status = error == ENOENT ? Status::SourceNotFound : Status::SourceUnreadable;
    return Failure(status, Text::SourceOpenFailed, {source.path, SystemText(error)}, error);
}

Result MeasureSource(Run& run)
{
    struct stat info {};
    // The open descriptor is asked, not the path, so the size belongs to the file that will be
    // read even if its name is given to another meanwhile.
    if (fstat(run.source.get(), &info) != 0) {
        const int error = errno;
        return Failure(Status::SourceUnreadable, Text::SourceSizeFailed, {SystemText(error)},
                       error);
    }
    // The header needs the length in advance, and st_size gives it for regular files, not for
    // pipes or devices.
    if (!S_ISREG(info.st_mode)) {
        return Failure(Status::SourceUnreadable, Text::SourceSizeFailed,
                       {FormatText(Text::NotARegularFile)});
    }
    run.sourceSize = static_cast<std::uint64_t>(info.st_size);
    run.sourceAtStart = info;
    return {};
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A source rewritten in place keeps its size but not its times: output made
// of old and new bytes must never be committed.
Result CheckSourceUnchanged(const Run& run)
{
    struct stat now {};
    if (fstat(run.source.get(), &now) != 0) {
        const int error = errno;
        return Failure(Status::SourceUnreadable, Text::SourceReadFailed, {SystemText(error)},
                       error);
    }
    const struct stat& before = run.sourceAtStart;
    // The change time is compared too, because a program can set the modification time back after
    // writing, while the system moves the change time on by itself.
    if (now.st_size != before.st_size || !SameTime(now.st_mtim, before.st_mtim) ||
        !SameTime(now.st_ctim, before.st_ctim)) {
        return Failure(Status::SourceChanged, Text::SourceReadFailed,
                       {FormatText(Text::SourceRewritten)});
    }
    return {};
}

Result CheckRecipients(std::span<const Recipient> recipients, Run& run)
{
    // An empty list would make a message that nobody can open.
    if (recipients.empty()) {
        return Failure(Status::CertificateInvalid, Text::NoRecipientLoaded);
    }
    // One unusable recipient fails the whole run; none is left out silently. The certificates keep
    // the order of the recipients, which the later loops rely on.
    for (const Recipient& recipient : recipients) {
        const RecipientCertificate* certificate = RecipientAccess::Certificate(recipient);
        if (certificate == nullptr) {
            return Failure(Status::CertificateInvalid, Text::NoRecipientLoaded);
        }
        if (Result usable = CheckRecipientKey(*certificate); !usable.ok()) {
            return usable;
        }
        run.certificates.push_back(certificate);
    }
    return {};
}

Text UnavailableText(ContentCipherKind kind)
{
    switch (kind) {
    case ContentCipherKind::Aes256Cbc:
        return Text::Aes256Unavailable;
    case ContentCipherKind::Aes256Gcm:
        return Text::Aes256GcmUnavailable;
    case ContentCipherKind::TripleDesCbc:
        break;
    }
    return Text::TripleDesUnavailable;
}

Result OpenCipher(OSSL_LIB_CTX* libraryContext, ContentCipherKind kind, Run& run)
{
    run.cipher = OpenContentCipher(libraryContext, kind);
    if (!run.cipher) {
        // The failure gets a text of its own, so OpenSSL's leftover errors are dropped lest a
        // later step report them.
        ERR_clear_error();
        return Failure(Status::CipherUnavailable, UnavailableText(kind));
    }
    return {};
}

// GCM's counter ends after 64 GiB under one nonce: a larger source is refused
// before any work rather than after 64 GiB of it.
Result CheckSourceFitsCipher(const Run& run)
{
    const ContentAlgorithm& algorithm = run.cipher->algorithm();
    if (run.sourceSize <= algorithm.largestPlain) {
        return {};
    }
    constexpr unsigned kGiBShift = 30;
    // Rounds up to whole GiB for the message: a limit 32 bytes short of 2^36 is shown as 64, where
    // plain division would give 63. The comparison above uses the exact limit.
    const std::uint64_t gib =
        (algorithm.largestPlain + (std::uint64_t{1} << kGiBShift) - 1) >> kGiBShift;
    return Failure(
        Status::EncryptFailed, Text::EncryptFailed,
        {FormatText(Text::SourceTooLargeForCipher, {algorithm.name, std::to_string(gib)})});
}

bool SetPadding(EVP_PKEY_CTX* ctx, KeyTransport transport)
{
    // Any transport other than OAEP gets PKCS #1 v1.5 padding. The context must already be
    // initialised for encryption, since these settings apply to the operation under way.
    if (transport != KeyTransport::RsaOaep) {
        return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1;
    }
    // Named by text so the library context's providers supply the digest.
    return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
           EVP_PKEY_CTX_set_rsa_oaep_md_name(ctx, "SHA256", nullptr) == 1 &&
           EVP_PKEY_CTX_set_rsa_mgf1_md_name(ctx, "SHA256", nullptr) == 1;
}

// Encrypts the key with RSA in two calls: the first, without an output buffer, only asks for the
// largest size, the second writes. The second may report fewer bytes, so out is cut to the final
// length. On failure out may hold a partial result and must not be used.
bool EncryptKeyForRecipient(OSSL_LIB_CTX* libraryContext, EVP_PKEY* publicKey,
                            KeyTransport transport, const ContentKey& key,
                            std::vector<std::uint8_t>& out)
{
    ossl::PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(libraryContext, publicKey, nullptr));
    std::size_t length = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || !SetPadding(ctx.get(), transport) ||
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

// Draws the content key and IV, and encrypts the key for the recipient.
Result MakeContentKey(OSSL_LIB_CTX* libraryContext, KeyTransport transport, Run& run)
{
    // Both the key and the IV come from this source, which uses the private generator of the given
    // library context.
    const RandomSource random = [libraryContext](std::span<std::uint8_t> out) {
        return RAND_priv_bytes_ex(libraryContext, out.data(), out.size(), 0) == 1;
    };
    std::string keyError;
    // This also loads the key and IV into run.cipher. The header later publishes run.iv, so the
    // cipher must not be given another key or IV before the stream.
    if (!DrawContentKey(*run.cipher, random, run.key.bytes, run.iv, keyError)) {
        // The library's own reason is preferred; keyError serves when there is none, for instance
        // when only weak keys were drawn.
        const std::string libraryError = ossl::TakeErrorText();
        return Failure(Status::EncryptFailed, Text::EncryptFailed,
                       {libraryError.empty() ? keyError : libraryError});
    }
    const std::span<const std::uint8_t> key(run.key.bytes.data(), run.key.bytes.size());
    for (const RecipientCertificate* certificate : run.certificates) {
        // A borrowed pointer: the certificate keeps ownership, so it is not freed here.
        EVP_PKEY* publicKey = X509_get0_pubkey(certificate->x509.get());
        // Both lists grow by one for each certificate although only one entry is filled: an EC key
        // uses the agreement, any other key the encrypted key. That keeps index i the same in
        // certificates, encryptedKeys and agreements, as Stream expects.
        std::vector<std::uint8_t>& encrypted = run.encryptedKeys.emplace_back();
        der::Bytes& agreement = run.agreements.emplace_back();
        const bool done =
            KeyTypeOf(publicKey) == KeyType::Ec
                ? AgreeContentKey(libraryContext, publicKey, certificate->identity, key, agreement)
                : EncryptKeyForRecipient(libraryContext, publicKey, transport, run.key, encrypted);
        if (!done) {
            return Failure(Status::EncryptFailed, Text::EncryptFailed, {ossl::TakeErrorText()});
        }
    }
    return {};
}

// What stands at the target's name, checked before any work.
Result CheckTargetName(const SourceFile& source, const TargetFile& target, const Run& run)
{
    // Needs the source to be open, since the check takes its descriptor as well as both paths.
    // Replacing the source with its own encryption would lose the plain file.
    if (TargetIsSourcesOwnEntry(run.source.get(), source.path, target.path)) {
        return Failure(Status::SameFile, Text::SameFile, {target.path});
    }
    return CheckTargetNameLength(target.path);
}

AtomicFile::Replace ReplaceRule(Replace::Kind kind)
{
    switch (kind) {
    case Replace::Kind::Always:
        return AtomicFile::Replace::Always;
    case Replace::Kind::Only:
        return AtomicFile::Replace::Expected;
    case Replace::Kind::Never:
        break;
    }
    // Never is also the result for a value outside the cases, so an unexpected kind does not
    // permit replacing a file.
    return AtomicFile::Replace::Never;
}

Result CreateTarget(OSSL_LIB_CTX* libraryContext, const TargetFile& target,
                    const EncryptOptions& options, Run& run)
{
    // The digest comes first, so a library context without SHA-256 fails before a target is
    // created.
    run.digest = std::make_unique<Sha256>(libraryContext);
    if (!run.digest->ok()) {
        return Failure(Status::EncryptFailed, Text::EncryptFailed,
                       {FormatText(Text::DigestUnavailable)});
    }
    // The file agreed to be replaced is checked now and again at the commit.
    run.target = std::make_unique<AtomicFile>(target.path, ReplaceRule(options.replace.kind()),
                                              options.replace.agreed());
    run.target->KeepReplacedModeAndGroup();
    const AtomicFile::Outcome created = run.target->Create();
    // errno belongs to Create and is read before anything else runs; a call placed between them
    // could change it.
    return TargetFailure(created, target.path, errno);
}

// Everything up to an open, empty target: the inputs checked, the key made.
Result Prepare(OSSL_LIB_CTX* libraryContext, const SourceFile& source, const TargetFile& target,
               std::span<const Recipient> recipients, const EncryptOptions& options, Run& run)
{
    // The order follows what each step needs: the size check uses both the cipher and the measured
    // size, and the key step uses the certificates and the cipher. The target is created last, so
    // a refusal by an earlier step happens before anything is written.
    if (Result checked = CheckRecipients(recipients, run); !checked.ok()) {
        return checked;
    }
    if (Result opened = OpenCipher(libraryContext, options.cipher, run); !opened.ok()) {
        return opened;
    }
    if (Result measured = MeasureSource(run); !measured.ok()) {
        return measured;
    }
    if (Result fits = CheckSourceFitsCipher(run); !fits.ok()) {
        return fits;
    }
    if (Result free = CheckTargetName(source, target, run); !free.ok()) {
        return free;
    }
    if (Result keyed = MakeContentKey(libraryContext, options.keyTransport, run); !keyed.ok()) {
        return keyed;
    }
    return CreateTarget(libraryContext, target, options, run);
}

// What a failed stream reports.
Result StreamFailure(const StreamResult& streamed, const Run& run)
{
    switch (streamed.failure) {
    case StreamResult::Failure::None:
        // No failure falls through to the empty Result below, which counts as success.
        break;
    case StreamResult::Failure::Read:
        return Failure(Status::SourceUnreadable, Text::SourceReadFailed,
                       {SystemText(streamed.error)}, streamed.error);
    case StreamResult::Failure::SizeChanged:
        return Failure(Status::SourceChanged, Text::SourceReadFailed,
                       {FormatText(Text::SourceChangedSize)});
    case StreamResult::Failure::Cipher:
        // The cipher keeps its own reason, so it is asked directly; streamed.error is used only
        // for reading and writing.
        return Failure(Status::EncryptFailed, Text::EncryptFailed, {run.cipher->ErrorText()});
    case StreamResult::Failure::Write:
        return WriteFailure(streamed.error);
    case StreamResult::Failure::Cancelled:
        return Failure(Status::Cancelled, Text::Cancelled);
    case StreamResult::Failure::OutOfMemory:
        return Failure(Status::OutOfMemory, Text::OutOfMemory, {SystemText(ENOMEM)}, ENOMEM);
    }
    return {};
}

// Ends the cipher after the last chunk and writes what follows the content:
// an authenticated cipher's tag, nothing for the others.
Result WriteTrailer(const EncryptOptions& options, Run& run, TargetWriter& writer)
{
    // The tag has exactly the size Finish insists on. For CBC that is 0, and Finish accepts the
    // empty span.
    ContentTag tag(run.cipher->algorithm().tagSize);
    if (!run.cipher->Finish(tag)) {
        return Failure(Status::EncryptFailed, Text::EncryptFailed, {run.cipher->ErrorText()});
    }
    const der::Bytes trailer = BuildEnvelopeTrailer(tag);
    if (!trailer.empty() && !writer.Write(trailer, options.cancel)) {
        // A write can fail because it was cancelled or because the system refused it. errno is
        // saved first, then the cancel flag decides which of the two is reported.
        const int error = errno;
        return CancelRequested(options) ? Failure(Status::Cancelled, Text::Cancelled)
                                        : WriteFailure(error);
    }
    return {};
}

// The message's header, then the content through the cipher, then the
// trailer, all into the target.
Result Stream(const EncryptOptions& options, Run& run)
{
    test_point::Reach(test_point::afterDestinationCreated);
    // Header, content and trailer all go through this one writer, which is given the digest, so
    // the hash covers the target's bytes in file order.
    TargetWriter writer(run.target->fd(), *run.digest);
    const ContentAlgorithm& algorithm = run.cipher->algorithm();
    std::vector<EnvelopeRecipient> recipients;
    for (std::size_t i = 0; i < run.certificates.size(); ++i) {
        // Takes the three lists at the same index; the identity is passed as a pointer into the
        // certificate, which stays alive through the run.
        recipients.push_back(
            {&run.certificates[i]->identity, run.encryptedKeys[i], run.agreements[i]});
    }
    // The header goes out before the content and states its encrypted length, so that length must
    // count the padding: in 16-byte blocks, 100 plain bytes become 112. A source that then
    // delivers another number of bytes would contradict the header, which is why a changed size
    // fails the stream.
    const der::Bytes header =
        BuildEnvelopeHeader(recipients, options.keyTransport, algorithm, run.iv,
                            EncryptedContentLength(run.sourceSize, algorithm));
    if (!writer.Write(header, options.cancel)) {
        return WriteFailure(errno);
    }
    const StreamResult streamed =
        EncryptChunksToTarget({run.source.get(), run.sourceSize}, *run.cipher, writer, options,
                              StagesFor(options.cipher, options.secondCore));
    if (Result failed = StreamFailure(streamed, run); !failed.ok()) {
        return failed;
    }
    // The tag depends on every encrypted byte, so this must wait until the last chunk has passed
    // through the cipher.
    if (Result ended = WriteTrailer(options, run, writer); !ended.ok()) {
        return ended;
    }
    // Checked after the last read and before the commit. It catches a rewrite that kept the size,
    // which the stream's own size check cannot see.
    return CheckSourceUnchanged(run);
}

// Flushes the target and gives it its name, unless the run was cancelled.
// The commit itself refuses a name taken meanwhile (Never) and a file agreed
// to be replaced that is no longer there (Only).
Result Commit(const EncryptOptions& options, Run& run)
{
    // Syncing before the commit puts the data on disk before the name appears; otherwise a crash
    // could leave the final name on an incomplete file.
    if (!run.target->Sync()) {
        return WriteFailure(errno);
    }
    // The last point at which a cancel is honoured. It stands after the sync, which can take long
    // on a large file.
    if (CancelRequested(options)) {
        return Failure(Status::Cancelled, Text::Cancelled);
    }
    test_point::Reach(test_point::beforeCommit);
    const AtomicFile::Outcome committed = run.target->Commit();
    return CommitFailure(committed, errno);
}

// The three steps of a run whose source is open.
EncryptResult EncryptOpenSource(OSSL_LIB_CTX* libraryContext, UniqueFd source,
                                const SourceFile& sourceFile, const TargetFile& target,
                                std::span<const Recipient> recipients,
                                const EncryptOptions& options)
{
    // Lives for this call only, so the key is wiped and the source closed on return, whatever the
    // outcome.
    Run run;
    run.source = std::move(source);
    EncryptResult result;
    // Assigns only the Result part of the EncryptResult, so the size and hash fields beside it are
    // left alone.
    static_cast<Result&>(result) =
        Prepare(libraryContext, sourceFile, target, recipients, options, run);
    // Set even when Prepare failed, so the caller learns the size if it was measured; it is 0 when
    // an earlier check stopped the run.
    result.sourceSize = run.sourceSize;
    if (result.ok()) {
        static_cast<Result&>(result) = Stream(options, run);
    }
    if (result.ok()) {
        static_cast<Result&>(result) = Commit(options, run);
    }
    if (result.ok()) {
        // The digest can be finished only once, and this happens after the commit, so a failed run
        // reports no hash.
        result.targetSha256 = run.digest->FinishHex();
    }
    return result;
}

// Turns a failure from before the run started into the callers' type; the size and hash keep their
// defaults.
EncryptResult FromResult(Result result)
{
    EncryptResult out;
    static_cast<Result&>(out) = std::move(result);
    return out;
}

} // namespace

EncryptResult EncryptInLibraryContext(OSSL_LIB_CTX* libraryContext, const SourceFile& source,
                                      const TargetFile& target,
                                      std::span<const Recipient> recipients,
                                      const EncryptOptions& options)
{
    // The error queue belongs to the thread and may hold entries from unrelated earlier calls,
    // which would otherwise appear as the reason for a failure here.
    ERR_clear_error();
    return GuardExceptions<EncryptResult>([&] {
        UniqueFd opened;
        if (Result result = OpenSource(source, options.cancel, opened); !result.ok()) {
            return FromResult(std::move(result));
        }
        return EncryptOpenSource(libraryContext, std::move(opened), source, target, recipients,
                                 options);
    });
}

EncryptResult Encrypt(const SourceFile& source, const TargetFile& target,
                      const Recipient& recipient, const EncryptOptions& options)
{
    // The single recipient is viewed as a span of one, without a copy; nullptr selects OpenSSL's
    // default library context.
    return EncryptInLibraryContext(nullptr, source, target, std::span(&recipient, 1), options);
}

EncryptResult Encrypt(const SourceFile& source, const TargetFile& target,
                      std::span<const Recipient> recipients, const EncryptOptions& options)
{
    return EncryptInLibraryContext(nullptr, source, target, recipients, options);
}

EncryptResult EncryptFileForRecipient(const SourceFile& source, const TargetFile& target,
                                      const RecipientSource& recipient,
                                      const EncryptOptions& options)
{
    ERR_clear_error();
    return GuardExceptions<EncryptResult>([&] {
        // The source is looked at first: a missing source is reported as such
        // even when the certificate is missing too.
        UniqueFd opened;
        if (Result result = OpenSource(source, options.cancel, opened); !result.ok()) {
            return FromResult(std::move(result));
        }
        // Must stay in scope until EncryptOpenSource returns, because the run keeps a pointer to
        // the certificate behind load.recipient.
        const RecipientLoad load = LoadRecipient(recipient, options.cancel);
        if (!load.result.ok()) {
            return FromResult(load.result);
        }
        return EncryptOpenSource(nullptr, std::move(opened), source, target,
                                 std::span(&load.recipient, 1), options);
    });
}

EncryptResult EncryptForLoad(const SourceFile& source, const TargetFile& target,
                             const RecipientLoad& load, const EncryptOptions& options)
{
    ERR_clear_error();
    return GuardExceptions<EncryptResult>([&] {
        UniqueFd opened;
        if (Result result = OpenSource(source, options.cancel, opened); !result.ok()) {
            return FromResult(std::move(result));
        }
        // The failed load is reported only after the source has been opened, so a missing source
        // takes precedence just as in EncryptFileForRecipient. The load is only borrowed, so one
        // load can serve several files in turn.
        if (!load.result.ok()) {
            return FromResult(load.result);
        }
        return EncryptOpenSource(nullptr, std::move(opened), source, target,
                                 std::span(&load.recipient, 1), options);
    });
}

} // namespace parcelock
