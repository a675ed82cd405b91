#include "app/window_start.h"

#include "base/stop_signals.h"
#include "settings/private_folder.h"
#include "settings/settings_location.h"
#include "ui/main_window.h"

namespace parcelock {

QString SourceFromArguments(const QStringList& arguments)
{
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-')) {
            continue;
        }
        return argument;
    }
    return {};
}

ProgramSettings OpenProgramSettings()
{
    // Found through the running executable, whatever the current directory:
    // beside it when its folder is writable, else in the user's own folders.
    const SettingsLocation location = LocateSettingsOfThisProgram();
    if (location.perUser) {
        // The window writes its log mirror there from its first run on; a
        // failure shows then, as for any log folder that cannot be written.
        MakePrivateFolders(location.logFolder);
    }
    return {ProfileAt(location), QString::fromStdString(location.logFolder)};
}

int RunMainWindow(Profile& profile, const QString& logFolder, const QString& sourceToOpen)
{
    // Logout, Ctrl+C in the starting terminal or a kill close the window cleanly.
    const StopSignals stopSignals;
    MainWindow window(profile, logFolder);
    window.WatchStopSignals(stopSignals);
    window.OpenWithSource(sourceToOpen);
    return window.exec();
}

} // namespace parcelock
