#pragma once
// A limit on what the user can type into a line edit, leaving texts that the
// program sets alone: a longer path put in by a file dialog or a list entry stays
// whole, so the data exchange can refuse it with its message.

class QLineEdit;

namespace parcelock {

// From now on typing, pasting or dropping into `edit` cannot make its text longer
// than `maxChars`, or than it already is when it is longer. Excess input is cut
// from the end of what was inserted.
void LimitTyping(QLineEdit* edit, int maxChars);

} // namespace parcelock
