#pragma once
// The main window's controls as data, in creation order, which is also the tab
// order: object name, kind and texts. The window makes its controls from this
// table and then lays them out (main_window_layout.h).

#include <QString>

#include <span>
#include <string_view>

namespace parcelock {

enum class ControlKind {
    Label,         // static text; the buddy of the control after it
    PathField,     // an editable combo box with a recent-file list
    Button,        // a push button, with its icon when it names one
    LogList,       // the activity log
    Progress,      // the run's progress, hidden outside a run
    RecipientLine, // the recipient a run would use, visible during a run too
    Divider,       // a sunken vertical line
    Picture,       // a bitmap at its natural size
};

struct ControlSpec {
    const char* name;
    ControlKind kind;
    // Texts as written in the table (see ControlText); nullptr for none.
    const char* text;           // the control's text
    const char* toolTip;        // its tool tip
    const char* accessibleName; // the name a screen reader gives; nullptr: the text
    unsigned pictureId;         // a button's icon or a picture's bitmap; 0 for none
    int iconPixels;             // a button icon's size
};

// A text of the table as the window shows it; empty for nullptr.
QString ControlText(const char* text);

// Every control of the main window, in creation order.
std::span<const ControlSpec> MainWindowControls();

// The row of the control with object name `name`, or nullptr.
const ControlSpec* FindMainWindowControl(std::string_view name);

} // namespace parcelock
