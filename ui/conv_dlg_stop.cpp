// Ending a run early and closing the window: the cancel command, the close
// box during a run, and the stop signals.

#include "ui/conv_dlg.h"

#include "base/stop_signals.h"
#include "background_encryption.h"
#include "res/strings.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSocketNotifier>

#include <unistd.h>

namespace parcelock {

void CConvDlg::OnCancel()
{
    CancelRun();
}

void CConvDlg::OnExit()
{
    if (m_bRunning)
        CancelRun();
    else
        reject();
}

void CConvDlg::CancelRun()
{
    if (!m_bRunning)
        return;
    m_cancelRun = true;
    if (m_job)
        m_job->cancel();
}

void CConvDlg::CloseAfterRun()
{
    m_closeRequested = true;
    CancelRun();
}

void CConvDlg::reject()
{
    if (m_bRunning)
        return; // the run ends first
    DialogBase::reject();
}

void CConvDlg::closeEvent(QCloseEvent* event)
{
    if (!m_bRunning) {
        DialogBase::closeEvent(event);
        return;
    }
    // The window closes when the run has finished.
    event->ignore();
    if (m_closeRequested || m_askingToClose)
        return;
    m_askingToClose = true;
    // Nei is the default: a stray Enter must not throw a long run away.
    const int answer = AfxMessageBox(IDS_CLOSE_DURING_RUN, MB_YESNO | MB_DEFBUTTON2);
    m_askingToClose = false;
    if (answer == IDYES)
        CloseAfterRun();
}

void CConvDlg::WatchStopSignals(const StopSignals& stopSignals)
{
    delete m_stopNotifier;
    m_stopNotifier = nullptr;
    const int fd = stopSignals.notifyFd();
    if (fd < 0)
        return;
    m_stopNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_stopNotifier, &QSocketNotifier::activated, this, &CConvDlg::OnStopSignal);
}

void CConvDlg::OnStopSignal()
{
    char drained[64];
    while (::read(static_cast<int>(m_stopNotifier->socket()), drained, sizeof drained) > 0) {
    }
    // No question: whoever sent the signal wants the program gone.
    m_closeRequested = true;
    CloseModalWindows();
    if (m_bRunning)
        CancelRun();
    else
        reject();
}

void CConvDlg::CloseModalWindows()
{
    QWidget* previous = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == this || modal == previous)
            break; // one that refuses to close stays
        previous = modal;
        modal->close();
    }
}

} // namespace parcelock
