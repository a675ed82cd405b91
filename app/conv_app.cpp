#include "app/conv_app.h"

#include "ui/conv_dlg.h"

#include <QString>

namespace parcelock {

CConvApp::CConvApp() : m_profile(std::string{}) {}

bool CConvApp::InitInstance()
{
    // Found through the running executable, whatever the current directory.
    m_profile = Profile(ProfilePathBesideExecutable());

    CConvDlg dialog(m_profile, QString::fromStdString(ExecutableDirectory()));
    dialog.exec(); // the result is of no interest
    return false;
}

} // namespace parcelock
