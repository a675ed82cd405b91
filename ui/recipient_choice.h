#pragma once
// Whether a certificate the user picks may become the window's recipient:
// checked at once, as the next run would check it, so that a file no run
// could use never replaces a working choice.

#include "session/checked_recipient.h"
#include "session/program_setup.h"

#include <QString>

#include <cstdint>

namespace parcelock {

// Says in a box why `candidate` (read from `shownName`) cannot be chosen, or
// asks about dates outside today with Nei as the default. True: it may be
// stored. A change from the certificate remembered for its source is no
// question here: choosing the file is the user's yes to it.
bool AcceptRecipientChoice(const session::CheckedRecipient& candidate,
                           const session::ProgramSetup& setup, const QString& shownName,
                           std::int64_t now);

} // namespace parcelock
