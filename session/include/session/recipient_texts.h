#pragma once
// The English refusals of a recipient check: lines with line feeds, without a
// program's name. The command line prints them; both programs record them.

#include <string>

#include "engine/engine.h"
#include "session/program_setup.h"
#include "trust/recipient_trust.h"

namespace parcelock::session {

// The lines for a known source whose certificate changed, with what program
// offers to take the new one.
std::string ChangedRecipientText(Program program, const std::string& sourceText,
                                 const KnownRecipient& remembered, const CertificateIdentity& now);
// The lines for a certificate that is not the administrator's.
std::string NotPinnedText(const std::string& path, const CertificateIdentity& now,
                          const RecipientPin& pin);
// The lines for a source whose entry in the known recipients file cannot be
// read, likewise.
std::string CannotCompareText(Program program, const std::string& sourceText,
                              const RecipientDecision& decision, const CertificateIdentity& now);
// The lines for files that cannot be used (decision.problem), and what then.
std::string UnusableText(const RecipientDecision& decision);
// The line for a certificate not valid today that no one agreed to use.
std::string NotValidTodayText(const Recipient& recipient, std::int64_t now);

} // namespace parcelock::session
