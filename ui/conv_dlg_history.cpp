// The history of runs in the main window: each run recorded after it ends,
// and the viewer.

#include "ui/conv_dlg.h"

#include "history/history_file.h"
#include "history/run_record_of_engine.h"
#include "activity_log.h"
#include "history_dialog.h"

#include <QFile>

namespace parcelock {

HistoryPlace CConvDlg::RunHistoryPlace() const
{
    // The history lies beside the log mirror.
    HistoryPlace place;
    place.folder = QFile::encodeName(m_strAppDirectory).toStdString();
    place.enabled = HistoryEnabled(m_profile);
    return place;
}

void CConvDlg::RecordRunInHistory(const RecordedEncryption& run)
{
    // A job records its run on its own thread; a run refused before any job
    // is recorded here.
    std::string problem = run.recordProblem;
    bool recorded = run.recorded;
    if (!recorded && problem.empty()) {
        const RunRecord record = RecordOfRun(
            kProgramWindow, SourceFile{QFile::encodeName(m_strSourceFile).toStdString()},
            TargetFile{QFile::encodeName(m_strTargetFile).toStdString()}, &run.recipient,
            run.result);
        recorded = RecordRun(RunHistoryPlace(), record, problem);
    }
    if (!recorded) {
        m_log->LogMessage(QStringLiteral("Historikken ble ikke oppdatert: %1")
                              .arg(QString::fromStdString(problem)));
    }
}

void CConvDlg::OnShowHistory()
{
    if (m_bRunning)
        return;
    HistoryDialog history(m_strAppDirectory, this);
    history.exec();
}

} // namespace parcelock
