#pragma once
// Checks of a window's geometry that several window tests share.

class QWidget;

namespace parcelock {
class MainWindow;
}

namespace parcelock::test {

// Every shown control of the main window lies inside the window, is at least
// as large as it needs to be to be used, and covers no other.
void ExpectWholeAndApart(const MainWindow& window);

// The window, frame included, lies on the free area of its screen, and each
// of its shown buttons, fields and lists lies inside it.
void ExpectOnScreen(const QWidget& window);

} // namespace parcelock::test
