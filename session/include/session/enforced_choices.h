#pragma once
// What the administrator's enforcement allows a run: read from the files of
// defaults alone (ProgramSetup::enforcement), so a user's settings never widen
// it. A value that could not be read refuses every run.

#include <optional>
#include <string>

#include "engine/engine.h"
#include "session/program_setup.h"
#include "session/run_types.h"

namespace parcelock::session {

// What a program chose for a run.
struct RunChoices {
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    KeyTransport keyTransport = KeyTransport::RsaPkcs1v15;
};

// Why no run may go on with these choices: an enforcement value that could
// not be read (EnforcementUnreadable), else a content cipher or key transport
// outside the allowed (NotAllowed). Nothing when the run may go on.
std::optional<Refusal> ChoicesRefusal(const ProgramSetup& setup, const RunChoices& choices);

// Why a recipient from source may not be used: with AllowUserRecipient=0
// only the administrator's CertificateFile may be (RecipientNotAllowed).
std::optional<Refusal> RecipientSourceRefusal(const ProgramSetup& setup,
                                              const RecipientSource& source);
// Why a loaded recipient may not be used: an RSA key shorter than
// MinimumRsaBits (KeyTooShort).
std::optional<Refusal> RecipientKeyRefusal(const ProgramSetup& setup, const Recipient& recipient);

// The line for a recipient named by the user while the administrator's alone
// may be used, without a line feed: "... AllowUserRecipient=0 in FILE ...".
std::string UserRecipientRefusedText(const Enforcement& enforcement, const std::string& what);

} // namespace parcelock::session
