#pragma once
// Makes the main window's controls from the control table and lays them out:
// the fields and the log on the left, the run's buttons and the pictures on
// the right, the recipient line along the bottom. The fields, the log and the
// recipient line take whatever room the window gains.

#include <QSize>

class QFont;
class QWidget;

namespace parcelock {

struct ControlSpec;

// The window's size when it first opens at scale 1, unless the layout needs
// more or the screen has less.
inline constexpr QSize kMainWindowStartSize(730, 320);

// A child of `window` of the row's kind, with its text and icon or picture;
// not yet named or placed.
QWidget* CreateMainWindowControl(const ControlSpec& row, QWidget* window);

// Puts the window's controls, found by their table names, into its layouts.
void LayOutMainWindow(QWidget* window);

// The log's tab stop: about 25 pixels, a whole number of quarters of the
// font's average letter width.
int LogTabStopPixels(const QFont& font);

} // namespace parcelock
