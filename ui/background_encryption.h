#pragma once
// The window's run as a job: the session runs it on a thread of its own while
// the interface thread goes on handling its events, and hears of the run only
// through the job's signals.

#include "session/checked_recipient.h"
#include "session/session.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace parcelock {

// The recipients as the window checked and showed them: a run encrypts for
// these and never reads their files again.
using CheckedRecipients = std::vector<session::CheckedRecipient>;

// What one run of the window asks of the session.
struct RunPlan {
    std::vector<session::Job> jobs;
    std::shared_ptr<const CheckedRecipients> recipients;
    session::Answers answers;
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    KeyTransport keyTransport = KeyTransport::RsaPkcs1v15;
};

// One run. Both signals are emitted on the thread that owns the job (the
// interface thread), every progress report before finished.
class EncryptionJob : public QObject {
    Q_OBJECT

public:
    // The session outlives the job; a run is recorded by it, on the job's
    // thread, so a history held locked by another program never stops the window.
    EncryptionJob(session::Session& session, RunPlan plan, QObject* parent = nullptr);
    // Cancels a run still going and waits for the session to stop.
    ~EncryptionJob() override;
    EncryptionJob(const EncryptionJob&) = delete;
    EncryptionJob& operator=(const EncryptionJob&) = delete;

    // Starts the run; once per job.
    void start();
    // The engine stops at its next chunk and leaves the target as it was;
    // finished then reports Cancelled. Nothing once the run has ended.
    void cancel();
    // From start until just before finished is emitted.
    bool isRunning() const { return m_running; }

signals:
    // Bytes of the source done, and its size.
    void progress(std::uint64_t done, std::uint64_t total);
    // How the run ended: each job's result (Ok, Cancelled with the target as
    // it was, or the kind of failure with its English text) as recorded.
    void finished(const parcelock::session::RunSummary& summary);

private:
    session::RunSummary Work();
    void Finish(const session::RunSummary& summary);

    session::Session& m_session;
    const RunPlan m_plan;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    bool m_running = false;
};

} // namespace parcelock
