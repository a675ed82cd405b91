#pragma once
// A limit on what the user can type into a line edit, leaving texts that the
// program sets alone: a longer path put in by a file dialog or a list entry stays
// whole, so the data exchange can refuse it with its message. The limit counts
// the bytes of the text in UTF-8, as the system counts a path's bytes.

#include <QString>

class QLineEdit;

namespace parcelock {

// The length of text in UTF-8, in bytes.
qsizetype Utf8Length(QStringView text);

// From now on typing, pasting or dropping into `edit` cannot make its text longer
// than `maxBytes` in UTF-8, or than it already is when it is longer. Excess input
// is cut from the end of what was inserted, whole characters at a time.
void LimitTyping(QLineEdit* edit, int maxBytes);

} // namespace parcelock
