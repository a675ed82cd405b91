#pragma once
// The application object: fixes the settings file and runs the main window.

#include "settings/profile.h"

namespace parcelock {

class CConvApp {
public:
    CConvApp();

    // Fixes the settings file and the log folder (settings/settings_location.h:
    // beside the executable when its folder is writable, else per user), then
    // shows the main window modally until it closes. Always returns false: the
    // program ends when the window has closed.
    bool InitInstance();

    // The settings file, for every settings operation of the program.
    Profile& GetProfile() { return m_profile; }
    const std::string& ProfileName() const { return m_profile.path(); }

private:
    Profile m_profile;
};

} // namespace parcelock
