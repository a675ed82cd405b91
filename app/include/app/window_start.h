#pragma once
// Start-up of the window program: the settings file and the log folder, found
// through the running executable, and the main window on them.

#include "settings/profile.h"

#include <QString>
#include <QStringList>

namespace parcelock {

// The file to open from the program's arguments (Qt's own options already
// taken out): the first that is not an option, or the one after "--". Empty
// when there is none.
QString SourceFromArguments(const QStringList& arguments);

struct ProgramSettings {
    Profile profile;   // the settings file, for every settings operation
    QString logFolder; // holds the log mirror and the history
};

// Fixes the settings file and the log folder (settings/settings_location.h:
// beside the executable when its folder is writable, else per user, with the
// per-user folders made private).
ProgramSettings OpenProgramSettings();

// Shows the main window modally until it closes, with `sourceToOpen` as its
// source ("Open with"; empty: as usual), and the stop signals watched. Returns
// the window's result.
int RunMainWindow(Profile& profile, const QString& logFolder, const QString& sourceToOpen);

} // namespace parcelock
