#pragma once
// Fits the recipient line's text (see recipient_text.h) to the room it has,
// never hiding the recipient: the origin and the issuer go first, then the end
// of the name, a whole word at a time, while "Til:" and the dates in brackets
// stay. Notices, and anything said in front of the recipient, stand on a second
// line.

#include <QString>

class QFontMetrics;

namespace parcelock {

struct RecipientLineParts {
    QString notices; // for the second line, "; " between them
    QString lead;    // "Til: "; empty for a line that names no recipient
    QString name;    // shortened at the end, a whole word at a time
    QString dates;   // " (gyldig til 31.12.2026)", kept whole
    QString details; // " — fra innstillingene, utstedt av Test CA", given up first
};

RecipientLineParts SplitRecipientText(const QString& text);

// The text as the line shows it in `width` pixels: its first line, and the
// notices as a second line when there are any.
QString FitRecipientText(const QString& text, const QFontMetrics& metrics, int width);

// The width the line needs to show the lead, the name's first word and the
// dates; at most that of `capCharacters` average characters.
int LeastRecipientWidth(const QString& text, const QFontMetrics& metrics, int capCharacters);

} // namespace parcelock
