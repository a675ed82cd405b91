#pragma once
// What the main window says when the recipient is not the one remembered for
// its source, or not the one the administrator has pinned.

#include "trust/recipient_trust.h"
#include "ui/ui_seam.h"

#include <QString>

namespace parcelock {

// The question before a run whose known source now gives another certificate:
// both recipients (name, issuer, last valid day) and the start of both
// fingerprints. Asked with Nei as the default.
QString ChangedRecipientQuestion(const CertificateIdentity& before, const CertificateIdentity& now);

// Whether now is older than before: issued earlier, or ending earlier (a
// moment not known compares with nothing).
bool IsOlderCertificate(const CertificateIdentity& before, const CertificateIdentity& now);

// The box that asks it: the question with how to check it before the last
// paragraph (and, for an older certificate, that going back is no renewal),
// both whole fingerprints in the details to copy; Nei is the default.
Prompt ChangedRecipientPrompt(const CertificateIdentity& before, const CertificateIdentity& now);

// The question before a run whose source's remembered line cannot be read:
// the line as written, and the certificate now found in full.
QString UnreadableEntryQuestion(const RecipientDecision& decision, const CertificateIdentity& now);

// The English lines of decision.problem, escaped for showing.
QString ProblemLines(const std::string& problem);

// Why no run can go on while a file the check needs cannot be used.
QString UncheckableMessage(const RecipientDecision& decision);

// Why a run is refused for a certificate that is not the administrator's, and
// whom to ask.
QString NotPinnedMessage(const CertificateIdentity& now, const RecipientPin& pin);

// The tooltip's line with the whole fingerprint in groups of four.
QString FingerprintTip(const std::string& fingerprint);

} // namespace parcelock
