#pragma once
// What the clerk is told when a run or its recipient fails: one or two
// Norwegian sentences per kind of failure, saying what happened and what to
// do. Chosen by the engine's typed status, never by its English text; the
// window's boxes show them, and the history keeps them as a run's reason.

#include <string_view>

#include "engine/engine.h"
#include "session/run_types.h"

namespace parcelock::session {

// The translation context the window shows the sentences in.
inline constexpr char kFailureHelpContext[] = "FailureHelp";

// Every sentence of the table, by what it says.
enum class HelpSentence {
    Done,
    Cancelled,
    StartFolderUnreadable,
    NoCertificateInStartFolder,
    CertificateFileMissing,
    SeveralCertificates,
    CertificateUnreadable,
    NotACertificate,
    CertificateNotRsa,
    CertificateCurveUnsupported,
    CertificateNotForEncryption,
    SourceNotFound,
    SourceUnreadable,
    SourceChanged,
    SameFile,
    TargetFolderMissing,
    TargetAccessDenied,
    TargetNotRegular,
    TargetTaken,
    TargetChanged,
    DiskFull,
    WriteFailed,
    OutOfMemory,
    CipherUnavailable,
    // Runs stopped by the session's own checks, which the engine's statuses
    // cannot tell apart.
    TargetNotReplaced,
    RecipientNotAllowed,
    RecipientChangeDeclined,
    RecipientNotCompared,
    DatesDeclined,
    SettingsUnusable,
    ChoiceRefused,
    KeyTooShort,
    Unexpected,
};

struct FailureHelp {
    HelpSentence sentence = HelpSentence::Unexpected;
    bool offersChooser = false; // a certificate failure: the box offers "Velg mottaker..."
};

// `fromStartFolder`: no certificate file was named, so the run looked for the
// only ".cer" file of the start folder.
FailureHelp HelpFor(Status status, bool fromStartFolder);

// The sentence in UTF-8, untranslated. It views a string literal, so data()
// is NUL-terminated and lives as long as the program.
std::string_view SentenceText(HelpSentence sentence);

// The sentence for a status, as HelpFor chooses it.
std::string_view NorwegianHelp(Status status, bool fromStartFolder);

// The reason a run's record keeps: nothing for a success, else the sentence
// of its status.
std::string_view RecordedReason(Status status, bool fromStartFolder);
// The same for a run the session's checks stopped: the kind's own sentence
// where the status would say something else (a recipient the administrator
// does not allow counts as an invalid certificate to the engine).
std::string_view RecordedReason(const Refusal& refusal);

} // namespace parcelock::session
