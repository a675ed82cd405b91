#pragma once
// What the window tells the user when a run or the recipient fails: the
// session's Norwegian sentence for the kind of failure, shown through the
// translator in its own context.

#include "engine/engine.h"
#include "session/failure_sentence.h"

#include <QString>

namespace parcelock {

using session::FailureHelp;
using session::HelpFor;
using session::HelpSentence;

// One sentence as the window shows it.
QString HelpString(HelpSentence sentence);

// The sentence for a status, as HelpFor chooses it.
QString HelpText(Status status, bool fromStartFolder);

} // namespace parcelock
