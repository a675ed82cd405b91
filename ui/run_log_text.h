#pragma once
// The log lines of the window's run that name what it is about: the files and
// the recipients as the run starts, and why a run a person stopped never began.

#include "background_encryption.h"

#include <QString>

#include <cstdint>

namespace parcelock {

// After "Krypterer filen...": «source» to «target» for each recipient (name
// and last valid day).
QString RunLine(const QString& source, const QString& target, const CheckedRecipients& recipients);

// A run stopped by a Nei to a question about recipient, which the session
// then refuses with refusal; now: when it was checked.
QString RecipientNotStartedLine(const session::CheckedRecipient& recipient,
                                const session::Refusal& refusal, std::int64_t now);
// A run stopped by a Nei to replacing target.
QString TargetNotStartedLine(const QString& target);

} // namespace parcelock
