// The history of the window's runs: each run recorded after it ends.

#include "run_controller.h"

#include "history/history_file.h"
#include "history/run_record_of_engine.h"
#include "activity_log.h"

#include <QFile>

namespace parcelock {

HistoryPlace RunController::RunHistoryPlace() const
{
    // The history lies beside the log mirror.
    HistoryPlace place;
    place.folder = QFile::encodeName(m_logFolder).toStdString();
    place.enabled = HistoryEnabled(m_profile);
    return place;
}

void RunController::RecordRunInHistory(const RecordedEncryption& run)
{
    // A job records its run on its own thread; a run refused before any job
    // is recorded here.
    std::string problem = run.recordProblem;
    bool recorded = run.recorded;
    if (!recorded && problem.empty()) {
        const RunRecord record = RecordOfRun(
            kProgramWindow, SourceFile{QFile::encodeName(m_sourceFile).toStdString()},
            TargetFile{QFile::encodeName(m_targetFile).toStdString()}, &run.recipient, run.result);
        recorded = RecordRun(RunHistoryPlace(), record, problem);
    }
    if (!recorded) {
        m_log->LogMessage(QStringLiteral("Historikken ble ikke oppdatert: %1")
                              .arg(QString::fromStdString(problem)));
    }
}

} // namespace parcelock
