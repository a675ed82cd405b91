#include "background_encryption.h"

#include "engine/engine.h"
#include "history/history_file.h"
#include "history/run_record_of_engine.h"

#include <QMetaObject>

#include <utility>

namespace parcelock {

EncryptionJob::EncryptionJob(EncryptionRequest request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{}

EncryptionJob::~EncryptionJob()
{
    // Reports still queued for this job are dropped with it.
    m_cancel.store(true);
    if (m_worker.joinable())
        m_worker.join();
}

void EncryptionJob::start()
{
    if (m_running || m_worker.joinable())
        return;
    m_running = true;
    m_worker = std::thread([this] {
        const RecordedEncryption run = Work();
        // Queued after every progress report, so the job's thread sees them all first.
        QMetaObject::invokeMethod(
            this, [this, run] { Finish(run); }, Qt::QueuedConnection);
    });
}

void EncryptionJob::cancel()
{
    if (m_running)
        m_cancel.store(true);
}

RecordedEncryption EncryptionJob::Work()
{
    EncryptOptions options;
    options.cancel = &m_cancel;
    options.replace = m_request.replace;
    options.agreed = m_request.agreed.get();
    options.cipher = m_request.cipher;
    options.progress = [this](std::uint64_t done, std::uint64_t total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
    };
    const SourceFile source{m_request.source};
    const TargetFile target{m_request.destination};
    RecordedEncryption run = EncryptLoaded(source, target, m_request.recipient, options);
    if (m_request.history) {
        const RunRecord record =
            RecordOfRun(kProgramWindow, source, target, &run.recipient, run.result);
        run.recorded = RecordRun(*m_request.history, record, run.recordProblem);
    }
    return run;
}

void EncryptionJob::Finish(const RecordedEncryption& run)
{
    m_worker.join(); // its last act was to queue this call
    m_running = false;
    emit finished(run);
}

} // namespace parcelock
