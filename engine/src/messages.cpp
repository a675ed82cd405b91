/*
 * Turns the engine's outcomes into words: messages for people from one table, fixed status names
 * from another. A failure passes from Failure to FormatText, which looks up the pattern and has
 * FillPlaceholders insert the arguments, and comes back as a Result with status, finished text and
 * error number. Both tables are constant and searched row by row, so there is no mutable state to
 * share between calls. A value without a row still compiles and falls back to an empty text or
 * "unknown".
 */
#include "messages.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace parcelock {

namespace {

// One row of the text table. The pattern is not owned: it points at constant data that outlives
// every call, so a pointer taken from the table can be handed on without copying.
struct Entry {
    Text text;
    const char* pattern;
};

// One table: a text is changed here and nowhere else. Most end with a line
// break because the log and stderr take them as whole lines.
constexpr std::array kTexts{
    Entry{Text::Cancelled, kCancelledMessage},
    Entry{Text::SourceOpenFailed, "Error opening source file {1}. {2}\n"},
    Entry{Text::SourceSizeFailed,
          "Error reading source file. {1}. Could not get size of source data.\n"},
    Entry{Text::SourceReadFailed,
          "Error reading source file. {1}. Could not get the source data.\n"},
    Entry{Text::SameFile, "The source file and the destination file are the same file {1}.\n"},
    Entry{Text::CertificateOpenFailed, "Error opening certificate file {1}. {2}\n"},
    Entry{Text::CertificateNotChosen, "Error opening certificate file. {1}\n"},
    Entry{Text::CertificateReadFailed, "Error reading certificate file {1}. {2}\n"},
    Entry{Text::CertificateImportFailed,
          "Error in CertCreateCertificateContext. {1}. Could not import certificate.\n"},
    Entry{Text::CertificateNotRsa,
          "Error in CryptEncryptMessage. The certificate's public key is not an RSA key. Could "
          "not get size of the encrypted blob.\n"},
    Entry{Text::CertificateCurveUnsupported,
          "The certificate's elliptic-curve key is on the curve {1}; only P-256, P-384 and "
          "P-521 can be encrypted for.\n"},
    Entry{Text::CertificateNotForEncryption,
          "The certificate may not be used for encryption: its key usage lacks "
          "keyEncipherment.\n"},
    Entry{Text::CertificateNotForKeyAgreement,
          "The certificate may not be used for encryption: its key usage lacks "
          "keyAgreement.\n"},
    Entry{Text::NoRecipientLoaded, "Error in CertCreateCertificateContext. No certificate was "
                                   "loaded. Could not import certificate.\n"},
    // Without a line break, as it has always been; the callers add one.
    Entry{Text::TripleDesUnavailable,
          "Your computer does not support High Encryption. To resolve this problem Microsoft High "
          "Encryption Pack should be installed."},
    Entry{Text::Aes256Unavailable,
          "The content cipher AES-256-CBC is not available in this build.\n"},
    Entry{Text::Aes256GcmUnavailable,
          "The content cipher AES-256-GCM is not available in this build.\n"},
    Entry{Text::EncryptFailed, "Error in CryptEncryptMessage. {1}. Could not encrypt the data.\n"},
    Entry{Text::OutOfMemory, "Error. {1}. Could not allocate memory for the source data.\n"},
    Entry{Text::TargetOpenFailed, "Error opening ciphertext file (destination file) {1}. {2}\n"},
    Entry{Text::TargetExists, "The destination file exists and was not replaced.\n"},
    Entry{Text::TargetChanged, "The destination file is no longer the one agreed to be "
                               "replaced; it was left as it is.\n"},
    Entry{Text::TargetWriteFailed, "Error writing data to file. {1}. Could not write the encrypted "
                                   "data to the destination file.\n"},
    Entry{Text::NoCertificateFound, "No certificate found in working directory."},
    Entry{Text::SeveralCertificatesFound, "Multiple certificates found in working directory."},
    Entry{Text::NotARegularFile, "Not a regular file"},
    Entry{Text::ChangeableByOthers, "Another user could change it: {1}"},
    Entry{Text::FolderChangeableByOthers, "Another user could change the folder {1}: {2}"},
    Entry{Text::CertificateTooLong, "The certificate file is longer than 1 MiB"},
    Entry{Text::UnsupportedCertificateEncoding, "unsupported certificate encoding"},
    Entry{Text::SourceChangedSize, "The file changed size while it was read"},
    Entry{Text::SourceRewritten, "The file was changed while it was read"},
    Entry{Text::SourceTooLargeForCipher,
          "The source file is larger than {1} encrypts in one message ({2} GiB)"},
    Entry{Text::DigestUnavailable, "SHA-256 is not available"},
    Entry{Text::UnknownError, "Unknown error"},
};

// Matches by enumerator and not by position, so the rows may stand in another order than the enum.
const char* PatternOf(Text text)
{
    for (const Entry& entry : kTexts) {
        if (entry.text == text) {
            return entry.pattern;
        }
    }
    // Reached when a Text has no row. The message then comes out empty without any error, so a new
    // enumerator needs its row in kTexts as well.
    return "";
}

struct StatusEntry {
    Status status;
    const char* name;
};

// Each status has one row and each name occurs once, so a name leads back to exactly one status.
// Names carry no placeholders or line breaks and are returned as they stand.
constexpr std::array kStatusNames{
    StatusEntry{Status::Ok, "ok"},
    StatusEntry{Status::Cancelled, "cancelled"},
    StatusEntry{Status::StartFolderUnreadable, "start-folder-unreadable"},
    StatusEntry{Status::CertificateNotFound, "certificate-not-found"},
    StatusEntry{Status::CertificateSeveral, "certificate-several"},
    StatusEntry{Status::CertificateUnreadable, "certificate-unreadable"},
    StatusEntry{Status::CertificateInvalid, "certificate-invalid"},
    StatusEntry{Status::CertificateNotRsa, "certificate-not-rsa"},
    StatusEntry{Status::CertificateCurveUnsupported, "certificate-curve-unsupported"},
    StatusEntry{Status::CertificateNotForEncryption, "certificate-not-for-encryption"},
    StatusEntry{Status::SourceNotFound, "source-not-found"},
    StatusEntry{Status::SourceUnreadable, "source-unreadable"},
    StatusEntry{Status::SourceChanged, "source-changed"},
    StatusEntry{Status::SameFile, "same-file"},
    StatusEntry{Status::TargetFolderMissing, "target-folder-missing"},
    StatusEntry{Status::TargetAccessDenied, "target-access-denied"},
    StatusEntry{Status::TargetNotRegular, "target-not-regular"},
    StatusEntry{Status::TargetExists, "target-exists"},
    StatusEntry{Status::TargetChanged, "target-changed"},
    StatusEntry{Status::DiskFull, "disk-full"},
    StatusEntry{Status::WriteFailed, "write-failed"},
    StatusEntry{Status::OutOfMemory, "out-of-memory"},
    StatusEntry{Status::CipherUnavailable, "cipher-unavailable"},
    StatusEntry{Status::EncryptFailed, "encrypt-failed"},
    StatusEntry{Status::Internal, "internal"},
};

} // namespace

// Works in one pass from left to right. Inserted arguments go straight to the output and are not
// scanned again, so a path that contains a placeholder stays literal: "file {1}. {2}" with
// "a{2}.txt" and "Denied" gives "file a{2}.txt. Denied".
std::string FillPlaceholders(std::string_view pattern, std::span<const std::string_view> args)
{
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test comes before the two reads ahead, so a brace among the last two
        // characters is plain text and nothing past the end is read. Just one digit from 1 to 9,
        // closed at once, counts: "{0}", "{10}" and "{x}" are copied unchanged.
        const bool placeholder = pattern[i] == '{' && i + 2 < pattern.size() &&
                                 pattern[i + 1] >= '1' && pattern[i + 1] <= '9' &&
                                 pattern[i + 2] == '}';
        if (!placeholder) {
            out += pattern[i];
            continue;
        }
        // "{1}" gives index 0 and "{9}" gives 8. The digit test above rules out anything below
        // '1', so the subtraction cannot go negative and wrap round to a huge index.
        const auto index = static_cast<std::size_t>(pattern[i + 1] - '1');
        if (index < args.size()) {
            out += args[index];
        }
        // Skips the digit and the closing brace, while the loop's own increment passes the opening
        // one. For "{1}." at i = 0, i becomes 2 here and then 3, the full stop.
        i += 2;
    }
    return out;
}

// The span only views the caller's argument list, which is enough because the filled text is built
// as a separate string before the call returns.
std::string FormatText(Text text, std::initializer_list<std::string_view> args)
{
    return FillPlaceholders(PatternOf(text), {args.begin(), args.size()});
}

// The error number is stored but not put into the text; a caller that wants the system's reason in
// the message passes it in args too.
Result Failure(Status status, Text text, std::initializer_list<std::string_view> args,
               int systemError)
{
    return Result{status, FormatText(text, args), systemError};
}

const char* StatusName(Status status)
{
    for (const StatusEntry& entry : kStatusNames) {
        if (entry.status == status) {
            return entry.name;
        }
    }
    // Also covers a value cast from a number outside the enum, so callers get a printable string
    // and never a null pointer.
    return "unknown";
}

} // namespace parcelock
