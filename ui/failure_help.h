#pragma once
// What the window tells the user when a run or the recipient fails: one or two
// Norwegian sentences per kind of failure, saying what happened and what to do.
// Chosen by the engine's typed status, never by its English text.

#include "engine/engine.h"

#include <QString>

namespace parcelock {

struct FailureHelp {
    unsigned sentence = 0;      // the string-table text
    bool offersChooser = false; // a certificate failure: the box offers "Velg mottaker..."
};

// `fromStartFolder`: no certificate file was named, so the run looked for the
// only ".cer" file of the start folder.
FailureHelp HelpFor(Status status, bool fromStartFolder);

// The sentences themselves.
QString HelpText(Status status, bool fromStartFolder);

} // namespace parcelock
