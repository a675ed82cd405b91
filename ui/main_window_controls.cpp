#include "main_window_controls.h"

#include "res/images.h"
#include "res/strings.h"

#include <algorithm>

namespace parcelock {
namespace {

using Kind = ControlKind;

// clang-format off
constexpr ControlSpec kControls[] = {
    // name, kind, text, tool tip, accessible name, picture, icon size
    {"sourceLabel", Kind::Label, "Kildefil (&flatfil):", 0, 0, 0, 0},
    {"sourceField", Kind::PathField, nullptr, 0, IDS_NAME_SOURCE, 0, 0},
    {"browseSourceButton", Kind::Button, nullptr, IDS_BROWSE_SOURCE_TIP, IDS_BROWSE_SOURCE_TIP,
     IDI_BROWSE, 16},
    {"targetLabel", Kind::Label, "Målfil (&kryptert fil):", 0, 0, 0, 0},
    {"targetField", Kind::PathField, nullptr, 0, IDS_NAME_TARGET, 0, 0},
    {"browseTargetButton", Kind::Button, nullptr, IDS_BROWSE_TARGET_TIP, IDS_BROWSE_TARGET_TIP,
     IDI_BROWSE, 16},
    {"logLabel", Kind::Label, "Logg:", 0, 0, 0, 0},
    {"logList", Kind::LogList, nullptr, 0, IDS_NAME_LOG, 0, 0},
    {"saveLogButton", Kind::Button, "Lagre &logg...", 0, 0, 0, 0},
    {"runProgress", Kind::Progress, nullptr, 0, IDS_NAME_PROGRESS, 0, 0},
    {"recipientLine", Kind::RecipientLine, nullptr, 0, IDS_NAME_RECIPIENT, 0, 0},
    {"divider", Kind::Divider, nullptr, 0, 0, 0, 0},
    {"runButton", Kind::Button, "&Utfør kryptering", 0, 0, IDI_RUN, 32},
    {"exitButton", Kind::Button, "&Avslutt", 0, 0, IDI_QUIT, 32},
    {"emblemPicture", Kind::Picture, nullptr, 0, 0, IDB_EMBLEM, 0},
    {"logoPicture", Kind::Picture, nullptr, 0, 0, IDB_LOGO, 0},
    {"creditPicture", Kind::Picture, nullptr, 0, 0, IDB_CREDIT, 0},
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
