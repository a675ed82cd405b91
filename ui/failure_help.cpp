#include "failure_help.h"

#include <QCoreApplication>

namespace parcelock {

QString HelpString(HelpSentence sentence)
{
    // The session's sentences are string literals: data() ends in a NUL.
    return QCoreApplication::translate(session::kFailureHelpContext,
                                       session::SentenceText(sentence).data());
}

QString HelpText(Status status, bool fromStartFolder)
{
    return HelpString(HelpFor(status, fromStartFolder).sentence);
}

} // namespace parcelock
