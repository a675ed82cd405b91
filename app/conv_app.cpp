#include "app/conv_app.h"

#include "base/stop_signals.h"
#include "settings/private_folder.h"
#include "settings/settings_location.h"
#include "ui/conv_dlg.h"

#include <QString>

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
        if (options && argument.startsWith(u'-'))
            continue;
        return argument;
    }
    return {};
}

CConvApp::CConvApp() : m_profile(std::string{}) {}

bool CConvApp::InitInstance()
{
    // Found through the running executable, whatever the current directory:
    // beside it when its folder is writable, else in the user's own folders.
    const SettingsLocation location = LocateSettingsOfThisProgram();
    m_profile = ProfileAt(location);
    if (location.perUser) {
        // The window writes its log mirror there from its first run on; a
        // failure shows then, as for any log folder that cannot be written.
        MakePrivateFolders(location.logFolder);
    }

    // Logout, Ctrl+C in the starting terminal or a kill close the window cleanly.
    const StopSignals stopSignals;
    CConvDlg dialog(m_profile, QString::fromStdString(location.logFolder));
    dialog.WatchStopSignals(stopSignals);
    dialog.OpenWithSource(m_strSourceToOpen);
    dialog.exec(); // the result is of no interest
    return false;
}

} // namespace parcelock
