#include "app/conv_app.h"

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
    // Found through the running executable, whatever the current directory.
    m_profile = Profile(ProfilePathBesideExecutable());

    CConvDlg dialog(m_profile, QString::fromStdString(ExecutableDirectory()));
    dialog.OpenWithSource(m_strSourceToOpen);
    dialog.exec(); // the result is of no interest
    return false;
}

} // namespace parcelock
