#include "app/conv_app.h"

#include "base/stop_signals.h"
#include "ui/conv_dlg.h"

#include <QString>

namespace parcelock {

CConvApp::CConvApp() : m_profile(std::string{}) {}

bool CConvApp::InitInstance()
{
    // Found through the running executable, whatever the current directory.
    m_profile = Profile(ProfilePathBesideExecutable());

    // Logout, Ctrl+C in the starting terminal or a kill close the window cleanly.
    const StopSignals stopSignals;
    CConvDlg dialog(m_profile, QString::fromStdString(ExecutableDirectory()));
    dialog.WatchStopSignals(stopSignals);
    dialog.exec(); // the result is of no interest
    return false;
}

} // namespace parcelock
