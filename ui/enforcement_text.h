#pragma once
// What the window says when the administrator's enforcement decides: the
// recipient fixed by IT, and the Norwegian reasons for a run it refuses, as a
// box's text and as the start of the recipient line.

#include "session/program_setup.h"
#include "session/run_types.h"

#include <QString>

namespace parcelock {

// The origin the line gives a recipient that IT has fixed.
QString FixedRecipientOrigin();
// Why the controls that change the recipient cannot be used.
QString FixedRecipientTip();

// The box for a content cipher or key transport outside what IT allows, or
// an enforcement that cannot be read; empty when the enforcement allows them.
QString ChoicesRefusedText(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport);
// The same as the start of the recipient line.
QString ChoicesRefusedLine(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport);

// The box for a recipient the enforcement refuses (a key too short, a
// recipient not IT's); empty for any other refusal.
QString RecipientRefusedText(const session::Refusal& refusal, const session::ProgramSetup& setup,
                             const Recipient& recipient);
// The same as the start of the recipient line.
QString RecipientRefusedLine(const session::Refusal& refusal, const session::ProgramSetup& setup,
                             const Recipient& recipient);

} // namespace parcelock
