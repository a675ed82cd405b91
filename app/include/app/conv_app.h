#pragma once
// The application object: fixes the settings file and runs the main window.

#include "settings/profile.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace parcelock {

// The file to open from the program's arguments (Qt's own options already
// taken out): the first that is not an option, or the one after "--". Empty
// when there is none.
QString SourceFromArguments(const QStringList& arguments);

class CConvApp {
public:
    CConvApp();

    // Fixes the settings file and the log folder (settings/settings_location.h:
    // beside the executable when its folder is writable, else per user), then
    // shows the main window modally until it closes. Always returns false: the
    // program ends when the window has closed.
    bool InitInstance();

    // The window opens with `path` as its source ("Open with"); empty: as usual.
    void SetSourceToOpen(QString path) { m_strSourceToOpen = std::move(path); }

    // The settings file, for every settings operation of the program.
    Profile& GetProfile() { return m_profile; }
    const std::string& ProfileName() const { return m_profile.path(); }

private:
    Profile m_profile;
    QString m_strSourceToOpen;
};

} // namespace parcelock
