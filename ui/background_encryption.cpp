#include "background_encryption.h"

#include <QMetaObject>

#include <span>
#include <utility>

namespace parcelock {

EncryptionJob::EncryptionJob(session::Session& session, RunPlan plan, QObject* parent)
    : QObject(parent), m_session(session), m_plan(std::move(plan))
{}

EncryptionJob::~EncryptionJob()
{
    // Reports still queued for this job are dropped with it.
    m_cancel.store(true);
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void EncryptionJob::start()
{
    if (m_running || m_worker.joinable()) {
        return;
    }
    m_running = true;
    m_worker = std::thread([this] {
        session::RunSummary summary = Work();
        // Queued after every progress report, so the job's thread sees them all first.
        QMetaObject::invokeMethod(
            this, [this, summary = std::move(summary)] { Finish(summary); }, Qt::QueuedConnection);
    });
}

void EncryptionJob::cancel()
{
    if (m_running) {
        m_cancel.store(true);
    }
}

session::RunSummary EncryptionJob::Work()
{
    session::RunControl control;
    control.cipher = m_plan.cipher;
    control.keyTransport = m_plan.keyTransport;
    control.cancel = &m_cancel;
    control.jobs = 1; // the window's run is one file; the engine decides on a second core
    control.progress = [this](std::size_t, std::uint64_t done, std::uint64_t total) {
        QMetaObject::invokeMethod(
            this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
    };
    const CheckedRecipients none;
    const CheckedRecipients& recipients = m_plan.recipients ? *m_plan.recipients : none;
    return m_session.Run(m_plan.jobs, std::span<const session::CheckedRecipient>(recipients),
                         m_plan.answers, control);
}

void EncryptionJob::Finish(const session::RunSummary& summary)
{
    m_worker.join(); // its last act was to queue this call
    m_running = false;
    emit finished(summary);
}

} // namespace parcelock
