// The window's side of a run: the fields read and checked, the recent lists
// saved, the input locked while the engine works, and the end shown.

#include "ui/main_window.h"

#include "settings/profile.h"
#include "settings/settings_store.h"
#include "activity_log.h"
#include "log_list.h"
#include "recipient_line.h"
#include "run_controller.h"
#include "typing_limit.h"
#include "ui/ui_seam.h"
#include "white_space.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace parcelock {

void MainWindow::OnOK()
{
    if (!m_run->BeginChecks()) {
        return;
    }
    // Whatever way the run ends, the focus goes back where it was.
    m_focusBeforeRun = focusWidget();
    bool recentPathsSaved = true;
    if (!ReadyToRun(recentPathsSaved)) {
        m_run->AbandonChecks();
        return;
    }
    switch (m_run->Start(recentPathsSaved)) {
    case StartOutcome::SourceRefused:
        FocusField(PathField::Source);
        break;
    case StartOutcome::TargetRefused:
        FocusField(PathField::Target);
        break;
    case StartOutcome::Started:
    case StartOutcome::Stopped:
        break;
    }
}

bool MainWindow::ReadyToRun(bool& recentPathsSaved)
{
    if (!PathFieldsFit()) {
        return false;
    }
    const QString source = TrimWhiteSpace(m_sourceField->currentText());
    UpdateRecipientLine();

    ApplyTargetExtension(true);
    if (m_run->CloseRequested()) {
        return false;
    }
    const QString target = TrimWhiteSpace(m_targetField->lineEdit()->text());
    if (const auto refused = m_run->RefusedPaths(source, target)) {
        FocusField(*refused);
        return false;
    }
    PromoteRecentPath(m_sourceField, source);
    PromoteRecentPath(m_targetField, target);
    recentPathsSaved = SaveRecentPaths();
    // Closed while it waited for the settings.
    return !m_run->CloseRequested() && isVisible();
}

void MainWindow::OnRunFinished(const QString& summary, bool chooseRecipient)
{
    AnnounceRunEnd(summary);
    // Also when a stop signal came while the failure box stood open.
    if (m_run->CloseRequested()) {
        reject();
    } else if (chooseRecipient) {
        // The user has said what to do next: the chooser, without a summary box between.
        OnChooseRecipient();
    } else {
        Tell(summary, QMessageBox::Information);
    }
    if (m_focusBeforeRun) {
        m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
    }
    emit runEnded();
}

bool MainWindow::PathFieldsFit()
{
    for (QComboBox* field : {m_sourceField, m_targetField}) {
        if (Utf8Length(field->currentText()) > kMaxPathBytes) {
            Tell(tr("Filbanen er for lang: den kan være på høyst %1 byte. Velg en kortere filbane.")
                     .arg(kMaxPathBytes),
                 QMessageBox::Warning);
            GotoDlgCtrl(field);
            return false;
        }
    }
    return true;
}

WriteResult MainWindow::WriteRecentPaths(QComboBox* combo, RecentList list)
{
    // A path that cannot be stored is left out without moving the others off their keys.
    std::vector<std::string> paths;
    for (int n = 0; n < kMaxRecentPaths && n < combo->count(); ++n) {
        paths.push_back(combo->itemText(n).toStdString());
    }
    return SettingsStore(m_profile).SaveRecentPaths(list, paths);
}

bool MainWindow::SaveRecentPaths()
{
    // One wait for a held lock is enough: the second list is not tried then.
    return WriteRecentPaths(m_sourceField, RecentList::Sources) != WriteResult::Locked &&
           WriteRecentPaths(m_targetField, RecentList::Targets) != WriteResult::Locked;
}

bool MainWindow::WaitForSettingsLock()
{
    // Paints and takes the stop signals, but no input, while another program
    // holds the settings.
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return !m_run->CloseRequested() && isVisible();
}

void MainWindow::FocusField(PathField field)
{
    GotoDlgCtrl(field == PathField::Source ? m_sourceField : m_targetField);
}

void MainWindow::GotoDlgCtrl(QComboBox* combo)
{
    combo->setFocus(Qt::OtherFocusReason);
    if (QLineEdit* field = combo->lineEdit()) {
        field->selectAll();
    }
}

void MainWindow::SetRunning(bool running)
{
    // The log stays readable, and the exit button becomes the cancel button.
    const QList<QWidget*> controls{m_sourceField,        m_targetField,   m_sourceBrowseButton,
                                   m_targetBrowseButton, m_saveLogButton, m_runButton};
    for (QWidget* control : controls) {
        control->setEnabled(!running);
    }
    if (running) {
        m_exitText = m_exitButton->text();
        m_exitButton->setText(tr("&Avbryt"));
        m_exitButton->setFocus(Qt::OtherFocusReason);
    } else {
        m_exitButton->setText(m_exitText);
        if (m_focusBeforeRun) {
            m_focusBeforeRun->setFocus(Qt::OtherFocusReason);
        }
    }
    m_runProgress->setValue(0);
    m_runProgress->setVisible(running);
    // Who the file goes to stays in view; it cannot change during the run.
    m_recipientLine->SetChoosable(!running);
}

} // namespace parcelock
