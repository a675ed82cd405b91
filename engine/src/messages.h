#pragma once
// Every English text the engine gives, in one table, and the one way to fill
// them in. Callers decide by Status; these texts are for people and the log.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "engine/engine.h"

namespace parcelock {

// The engine's texts by name. A text with placeholders takes its arguments in
// order: "{1}" is the first, "{2}" the second.
enum class Text {
    Cancelled,               // the run was stopped on request
    SourceOpenFailed,        // {1} the source's path, {2} why
    SourceSizeFailed,        // {1} why the size could not be had
    SourceReadFailed,        // {1} why the data could not be read
    SameFile,                // {1} the target's path
    CertificateOpenFailed,   // {1} the certificate's path, {2} why
    CertificateNotChosen,    // {1} why discovery chose none
    CertificateReadFailed,   // {1} the certificate's path, {2} why
    CertificateImportFailed, // {1} the decoder's reason
    CertificateNotRsa,
    CertificateCurveUnsupported, // {1} the curve's name
    CertificateNotForEncryption,
    CertificateNotForKeyAgreement,
    NoRecipientLoaded,
    TripleDesUnavailable,
    Aes256Unavailable,
    Aes256GcmUnavailable,
    EncryptFailed,    // {1} the library's reason
    OutOfMemory,      // {1} the system's text for ENOMEM
    TargetOpenFailed, // {1} the target's path, {2} why
    TargetExists,
    TargetChanged,
    TargetWriteFailed, // {1} why
    // Reasons that go into the texts above.
    NoCertificateFound,
    SeveralCertificatesFound,
    NotARegularFile,
    ChangeableByOthers,       // {1} how another user could change the file
    FolderChangeableByOthers, // {1} the folder, {2} how another user could change it
    CertificateTooLong,
    UnsupportedCertificateEncoding,
    SourceChangedSize,
    SourceRewritten,
    SourceTooLargeForCipher, // {1} the cipher, {2} the most it takes, in GiB
    DigestUnavailable,
    UnknownError,
};

// The text with each placeholder replaced by its argument; a placeholder
// without an argument becomes empty. Never reads past the arguments given.
std::string FormatText(Text text, std::initializer_list<std::string_view> args = {});

// Replaces "{1}".."{9}" in pattern by args; exposed for its tests.
std::string FillPlaceholders(std::string_view pattern, std::span<const std::string_view> args);

// A failure of the given status with the filled text and the errno behind it.
Result Failure(Status status, Text text, std::initializer_list<std::string_view> args = {},
               int systemError = 0);

} // namespace parcelock
