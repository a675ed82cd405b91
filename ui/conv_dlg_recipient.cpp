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
    const RecipientLoad load =
        LoadRecipient({NativePath(m_strCertificateFile), NativePath(m_strStartDirectory)});
    const RecipientView view = ViewRecipient(load, QDateTime::currentSecsSinceEpoch());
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

bool CConvDlg::ConfirmRecipientDates()
{
    // Encryption itself does not look at dates; only the user decides.
    if (m_strDatesQuestion.isEmpty())
        return true;
    return AfxMessageBox(m_strDatesQuestion, MB_YESNO) == IDYES;
}

void CConvDlg::AddRecipientActions(QMenu& menu)
{
    const QAction* choose = menu.addAction(LoadString(IDS_CHOOSE_RECIPIENT));
    connect(choose, &QAction::triggered, this, &CConvDlg::OnChooseRecipient);
    QAction* useStartFolder = menu.addAction(LoadString(IDS_USE_START_FOLDER_CERTIFICATE));
    useStartFolder->setEnabled(!m_strCertificateFile.isEmpty());
    connect(useStartFolder, &QAction::triggered, this, &CConvDlg::OnUseStartFolderCertificate);
}

} // namespace parcelock
