#pragma once
// The main window's controls as data, in template order, which is also the tab
// order: object name, kind, place in dialog units and texts. The window
// is built from this table, and its layout test checks the window against it.

#include <span>
#include <string_view>

namespace parcelock {

enum class ControlKind {
    Label,         // static text; the buddy of the control after it
    PathField,     // an editable combo box with a recent-file list
    Button,        // a push button, with its icon when it names one
    LogList,       // the activity log
    Progress,      // the run's progress, hidden outside a run
    RecipientLine, // the recipient a run would use; ends where the log list ends
    Divider,       // a sunken vertical line
    Picture,       // a bitmap drawn at the size of its place
};

struct ControlSpec {
    const char* name;
    ControlKind kind;
    // Place in dialog units; a path field's height is that of its open list.
    int x, y, width, height;
    const char* text;          // UTF-8, the template's text; nullptr for none
    unsigned toolTipId;        // string number of the tool tip; 0 for none
    unsigned accessibleNameId; // string number of the name a screen reader gives; 0: the text
    unsigned pictureId;        // a button's icon or a picture's bitmap; 0 for none
    int iconPixels;            // a button icon's size
};

// The window's size in dialog units.
inline constexpr int kMainWindowWidth = 417;
inline constexpr int kMainWindowHeight = 183;

// Every control of the main window, in creation order.
std::span<const ControlSpec> MainWindowControls();

// The row of the control with object name `name`, or nullptr.
const ControlSpec* FindMainWindowControl(std::string_view name);

} // namespace parcelock
