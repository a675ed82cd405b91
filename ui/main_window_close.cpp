// Ending a run early and closing the window: the cancel command, the close
// box during a run, and the stop signals.

#include "ui/main_window.h"

#include "base/stop_signals.h"
#include "run_controller.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSocketNotifier>

#include <unistd.h>

namespace parcelock {

void MainWindow::OnCancel()
{
    CancelRun();
}

void MainWindow::OnExit()
{
    if (IsRunning()) {
        CancelRun();
    } else {
        reject();
    }
}

void MainWindow::CancelRun()
{
    m_run->Cancel();
}

void MainWindow::CloseAfterRun()
{
    m_run->RequestClose();
}

void MainWindow::reject()
{
    if (IsRunning()) {
        return; // the run ends first
    }
    QDialog::reject();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!IsRunning()) {
        QDialog::closeEvent(event);
        return;
    }
    // The window closes when the run has finished.
    event->ignore();
    // A box standing above the window is answered first, the close question too.
    const QWidget* modal = QApplication::activeModalWidget();
    if (m_run->CloseRequested() || (modal != nullptr && modal != this)) {
        return;
    }
    // Nei is the default: a stray Enter must not throw a long run away.
    if (AskYesNo(tr("En kryptering pågår. Vil du avbryte den og avslutte?"), Answer::No)) {
        CloseAfterRun();
    }
}

void MainWindow::WatchStopSignals(const StopSignals& stopSignals)
{
    delete m_stopNotifier;
    m_stopNotifier = nullptr;
    const int fd = stopSignals.notifyFd();
    if (fd < 0) {
        return;
    }
    m_stopNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_stopNotifier, &QSocketNotifier::activated, this, &MainWindow::OnStopSignal);
}

void MainWindow::OnStopSignal()
{
    char drained[64];
    while (::read(static_cast<int>(m_stopNotifier->socket()), drained, sizeof drained) > 0) {
    }
    // No question: whoever sent the signal wants the program gone.
    m_run->RequestClose();
    CloseModalWindows();
    if (!IsRunning()) {
        reject();
    }
}

void MainWindow::CloseModalWindows()
{
    QWidget* previous = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this || modal == previous) {
            break; // one that refuses to close stays
        }
        previous = modal;
        modal->close();
    }
}

} // namespace parcelock
