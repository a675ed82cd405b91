#include "main_window_controls.h"

#include "res/images.h"
#include "res/strings.h"

#include <algorithm>

namespace parcelock {
namespace {

using Kind = ControlKind;

// clang-format off
constexpr ControlSpec kControls[] = {
    // name, kind, x, y, width, height, text, tool tip, accessible name, picture, icon size
    {"sourceLabel", Kind::Label, 7, 5, 143, 8,
     "Kildefil (&flatfil):", 0, 0, 0, 0},
    {"sourceField", Kind::PathField, 7, 15, 266, 146,
     nullptr, 0, IDS_NAME_SOURCE, 0, 0},
    {"browseSourceButton", Kind::Button, 277, 10, 17, 17,
     nullptr, IDS_BROWSE_SOURCE_TIP, IDS_BROWSE_SOURCE_TIP, IDI_BROWSE, 16},
    {"targetLabel", Kind::Label, 8, 35, 143, 8,
     "Målfil (&kryptert fil):", 0, 0, 0, 0},
    {"targetField", Kind::PathField, 7, 44, 266, 146,
     nullptr, 0, IDS_NAME_TARGET, 0, 0},
    {"browseTargetButton", Kind::Button, 277, 39, 17, 17,
     nullptr, IDS_BROWSE_TARGET_TIP, IDS_BROWSE_TARGET_TIP, IDI_BROWSE, 16},
    {"logLabel", Kind::Label, 7, 71, 19, 8,
     "Logg:", 0, 0, 0, 0},
    {"logList", Kind::LogList, 7, 81, 287, 80,
     nullptr, 0, IDS_NAME_LOG, 0, 0},
    {"saveLogButton", Kind::Button, 7, 164, 69, 14,
     "Lagre &logg...", 0, 0, 0, 0},
    // The run's progress, in the free space right of "Lagre logg...".
    {"runProgress", Kind::Progress, 84, 165, 210, 12,
     nullptr, 0, IDS_NAME_PROGRESS, 0, 0},
    // In the same place while no run is going on, as high as "Lagre logg...".
    {"recipientLine", Kind::RecipientLine, 84, 164, 210, 14,
     nullptr, 0, IDS_NAME_RECIPIENT, 0, 0},
    {"divider", Kind::Divider, 302, 9, 1, 165,
     nullptr, 0, 0, 0, 0},
    {"runButton", Kind::Button, 309, 8, 102, 25,
     "&Utfør kryptering", 0, 0, IDI_RUN, 32},
    {"exitButton", Kind::Button, 309, 39, 102, 19,
     "&Avslutt", 0, 0, IDI_QUIT, 32},
    {"emblemPicture", Kind::Picture, 337, 82, 43, 40,
     nullptr, 0, 0, IDB_EMBLEM, 0},
    {"logoPicture", Kind::Picture, 315, 130, 88, 16,
     nullptr, 0, 0, IDB_LOGO, 0},
    {"creditPicture", Kind::Picture, 315, 153, 88, 21,
     nullptr, 0, 0, IDB_CREDIT, 0},
};
// clang-format on

} // namespace

std::span<const ControlSpec> MainWindowControls()
{
    return kControls;
}

const ControlSpec* FindMainWindowControl(std::string_view name)
{
    const auto* found = std::find_if(std::begin(kControls), std::end(kControls),
                                     [name](const ControlSpec& row) { return row.name == name; });
    return found != std::end(kControls) ? found : nullptr;
}

} // namespace parcelock
