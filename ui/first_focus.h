#pragma once
// The focus a dialog opens with: its first control with a tab stop.

class QWidget;

namespace parcelock {

// Gives the focus to the first enabled, visible control of `window` that takes
// it from the Tab key; nothing when there is none.
void FocusFirstTabStop(QWidget* window);

} // namespace parcelock
