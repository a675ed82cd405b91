#pragma once
// Makes one control of the main window from its row in the control table.

class QWidget;

namespace parcelock {

class DialogUnits;
struct ControlSpec;

// A child of `window` of the row's kind, at its place, with its text and icon or
// picture; not yet numbered or named.
QWidget* CreateMainWindowControl(const ControlSpec& row, const DialogUnits& du, QWidget* window);

} // namespace parcelock
