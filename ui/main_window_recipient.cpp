// The recipient certificate in the main window: the line that names it and the
// ways to choose another.

#include "ui/main_window.h"

#include "enforcement_text.h"
#include "recipient_line.h"
#include "resource_text.h"
#include "run_controller.h"
#include "ui/ui_seam.h"

#include <QAction>
#include <QMenu>

namespace parcelock {

void MainWindow::UpdateRecipientLine()
{
    m_run->ReadRecipient();
}

void MainWindow::OnChooseRecipient()
{
    if (IsRunning() || !m_run->UserMayChooseRecipient()) {
        return;
    }
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = tr("Velg mottakerens sertifikat");
    request.nameFilters = NameFiltersFromTable(
        tr("Sertifikater (*.cer *.crt *.pem *.der)|*.cer;*.crt;*.pem;*.der|Alle filer (*.*)|*||"));
    request.fileMustExist = true;
    // Start where the current choice is, else in the folder that discovery searches.
    const QString& current = m_run->CertificateFile();
    request.initialName = current.isEmpty() ? m_run->StartDirectory() : current;
    const QString path = RunFileDialog(request, this);
    if (!path.isEmpty()) {
        m_run->ChooseCertificate(path);
    }
}

void MainWindow::OnUseStartFolderCertificate()
{
    if (!IsRunning() && m_run->UserMayChooseRecipient()) {
        m_run->UseStartFolderCertificate();
    }
}

void MainWindow::OnUseDefaultRecipient()
{
    if (!IsRunning() && m_run->UserMayChooseRecipient()) {
        m_run->UseDefaultRecipient();
    }
}

void MainWindow::AddRecipientActions(QMenu& menu)
{
    const bool mayChoose = m_run->UserMayChooseRecipient();
    QAction* choose = menu.addAction(tr("Velg &mottaker..."));
    choose->setEnabled(mayChoose);
    connect(choose, &QAction::triggered, this, &MainWindow::OnChooseRecipient);
    QList<QAction*> changing{choose};
    // Offered where the start folder holds a certificate (where IT fixes the
    // recipient, shown locked all the same, to say why).
    if (!mayChoose || m_run->StartFolderHoldsCertificate()) {
        QAction* useStartFolder = menu.addAction(tr("Bruk sertifikatet i startmappen"));
        useStartFolder->setEnabled(mayChoose && !m_run->CertificateFile().isEmpty());
        connect(useStartFolder, &QAction::triggered, this,
                &MainWindow::OnUseStartFolderCertificate);
        changing << useStartFolder;
    }
    // Offered only where an administrator has named a recipient for everyone.
    if (const std::optional<bool> differs = m_run->DefaultRecipientDiffers()) {
        QAction* useDefault = menu.addAction(tr("Bruk standardmottakeren"));
        useDefault->setEnabled(mayChoose && *differs);
        connect(useDefault, &QAction::triggered, this, &MainWindow::OnUseDefaultRecipient);
        changing << useDefault;
    }
    // Where IT fixes the recipient, each item says why it cannot be used.
    if (!mayChoose) {
        menu.setToolTipsVisible(true);
        for (QAction* action : changing) {
            action->setToolTip(FixedRecipientTip());
        }
    }
}

} // namespace parcelock
