// The recipient certificate in the main window: the line that names it, choosing
// another file, and the question before a run when its dates are wrong.

#include "ui/conv_dlg.h"

#include "engine/engine.h"
#include "settings/profile.h"
#include "settings/settings_keys.h"
#include "ui/recipient_line.h"
#include "ui/recipient_text.h"
#include "ui/resource_text.h"
#include "ui/ui_seam.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>

#include <optional>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void CConvDlg::UpdateRecipientLine()
{
    // The same two arguments as the run, so the line and the run never disagree.
    // Never waits on a pipe: the window must stay alive whatever stands there.
    const RecipientLoad load =
        LoadRecipient({NativePath(m_strCertificateFile), NativePath(m_strStartDirectory), false});
    RecipientView view = ViewRecipient(load, QDateTime::currentSecsSinceEpoch());
    // A settings file passed over could have named another recipient.
    AddSkippedSettings(view, m_profile.SkippedFiles());
    m_recipientLine->SetText(view.text, view.toolTip, view.warning());
    m_strDatesQuestion = view.question;
}

void CConvDlg::OnChooseRecipient()
{
    if (m_bRunning)
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = LoadString(IDS_CHOOSE_RECIPIENT_TITLE);
    request.nameFilters = NameFiltersFromTable(LoadString(IDS_CERTIFICATE_FILTER));
    request.fileMustExist = true;
    // Start where the current choice is, else in the folder that discovery searches.
    request.initialName =
        m_strCertificateFile.isEmpty() ? m_strStartDirectory : m_strCertificateFile;
    const QString path = RunFileDialog(request, this);
    if (path.isEmpty())
        return;
    m_strCertificateFile = path;
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, path.toStdString());
    UpdateRecipientLine();
}

void CConvDlg::OnUseStartFolderCertificate()
{
    if (m_bRunning)
        return;
    m_strCertificateFile.clear();
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, std::string());
    UpdateRecipientLine();
}

void CConvDlg::OnUseDefaultRecipient()
{
    if (m_bRunning)
        return;
    // Without the user's own key, an administrator's default applies again.
    m_profile.DeleteProfileKey(kSettingsSection, kKeyCertificateFile);
    m_strCertificateFile =
        QString::fromStdString(m_profile.GetProfileString(kSettingsSection, kKeyCertificateFile));
    UpdateRecipientLine();
}

bool CConvDlg::ConfirmRecipientDates()
{
    // Encryption itself does not look at dates; only the user decides.
    if (m_strDatesQuestion.isEmpty())
        return true;
    // Nei is the default: a bare Enter must not send a file the recipient may refuse.
    return AfxMessageBox(m_strDatesQuestion, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void CConvDlg::AddRecipientActions(QMenu& menu)
{
    const QAction* choose = menu.addAction(LoadString(IDS_CHOOSE_RECIPIENT));
    connect(choose, &QAction::triggered, this, &CConvDlg::OnChooseRecipient);
    QAction* useStartFolder = menu.addAction(LoadString(IDS_USE_START_FOLDER_CERTIFICATE));
    useStartFolder->setEnabled(!m_strCertificateFile.isEmpty());
    connect(useStartFolder, &QAction::triggered, this, &CConvDlg::OnUseStartFolderCertificate);
    // Offered only where an administrator has named a recipient for everyone.
    const std::optional<std::string> adminDefault =
        m_profile.GetDefaultString(kSettingsSection, kKeyCertificateFile);
    if (adminDefault && !adminDefault->empty()) {
        QAction* useDefault = menu.addAction(LoadString(IDS_USE_DEFAULT_RECIPIENT));
        useDefault->setEnabled(m_strCertificateFile != QString::fromStdString(*adminDefault));
        connect(useDefault, &QAction::triggered, this, &CConvDlg::OnUseDefaultRecipient);
    }
}

} // namespace parcelock
