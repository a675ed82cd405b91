/*
 * Describes the main window's controls in one constant table, from which the window creates them
 * and later sets their tool tips and accessible names. Row order matters: it is the tab order, and
 * a label becomes the buddy of the control in the row after it, so the two must stay adjacent. A
 * row's name becomes the control's object name, by which the window finds it again; renaming a row
 * means changing those lookups too.
 */
#include "main_window_controls.h"

#include "res/images.h"

#include <QCoreApplication>

#include <algorithm>

namespace parcelock {
namespace {

using Kind = ControlKind;

// The texts are marked for lupdate and translated when shown (ControlText).
constexpr ControlSpec kControls[] = {
    // name, kind, text, tool tip, accessible name, picture, icon size
    {"sourceLabel", Kind::Label, QT_TRANSLATE_NOOP("MainWindowControls", "Kildefil (&flatfil):"),
     nullptr, nullptr, 0, 0},
    {"sourceField", Kind::PathField, nullptr, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Kildefil"), 0, 0},
    {"browseSourceButton", Kind::Button, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Bla etter kildefil"),
     QT_TRANSLATE_NOOP("MainWindowControls", "Bla etter kildefil"), kIconBrowse, 16},
    {"targetLabel", Kind::Label, QT_TRANSLATE_NOOP("MainWindowControls", "Målfil (&kryptert fil):"),
     nullptr, nullptr, 0, 0},
    {"targetField", Kind::PathField, nullptr, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Målfil"), 0, 0},
    {"browseTargetButton", Kind::Button, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Bla etter målfil"),
     QT_TRANSLATE_NOOP("MainWindowControls", "Bla etter målfil"), kIconBrowse, 16},
    {"logLabel", Kind::Label, QT_TRANSLATE_NOOP("MainWindowControls", "Logg:"), nullptr, nullptr, 0,
     0},
    {"logList", Kind::LogList, nullptr, nullptr, QT_TRANSLATE_NOOP("MainWindowControls", "Logg"), 0,
     0},
    {"saveLogButton", Kind::Button, QT_TRANSLATE_NOOP("MainWindowControls", "Lagre &logg..."),
     nullptr, nullptr, 0, 0},
    {"runProgress", Kind::Progress, nullptr, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Fremdrift"), 0, 0},
    {"recipientLine", Kind::RecipientLine, nullptr, nullptr,
     QT_TRANSLATE_NOOP("MainWindowControls", "Mottaker"), 0, 0},
    {"divider", Kind::Divider, nullptr, nullptr, nullptr, 0, 0},
    {"runButton", Kind::Button, QT_TRANSLATE_NOOP("MainWindowControls", "&Utfør kryptering"),
     nullptr, nullptr, kIconRun, 32},
    {"exitButton", Kind::Button, QT_TRANSLATE_NOOP("MainWindowControls", "&Avslutt"), nullptr,
     nullptr, kIconQuit, 32},
    {"emblemPicture", Kind::Picture, nullptr, nullptr, nullptr, kPictureEmblem, 0},
    {"logoPicture", Kind::Picture, nullptr, nullptr, nullptr, kPictureLogo, 0},
    {"creditPicture", Kind::Picture, nullptr, nullptr, nullptr, kPictureCredit, 0},
};

} // namespace

// The context must equal the one in the table's `QT_TRANSLATE_NOOP` marks, or no translation is
// found and the text comes back as written. A null column gives an empty string.
QString ControlText(const char* text)
{
    return text != nullptr ? QCoreApplication::translate("MainWindowControls", text) : QString();
}

// The span views static storage, so it and pointers to its rows stay valid while the program runs.
std::span<const ControlSpec> MainWindowControls()
{
    return kControls;
}

// Compares whole names, case included: "runButton" finds its row, "RunButton" gives nullptr, which
// the caller must check for.
const ControlSpec* FindMainWindowControl(std::string_view name)
{
    const auto* found = std::find_if(std::begin(kControls), std::end(kControls),
                                     [name](const ControlSpec& row) { return row.name == name; });
    // The end pointer refers to no row and must not leave this function.
    return found != std::end(kControls) ? found : nullptr;
}

} // namespace parcelock
