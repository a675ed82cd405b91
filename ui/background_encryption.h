#pragma once
// The window's run as a job: the engine works on a thread of its own while the
// interface thread goes on handling its events, and hears of the run only
// through the job's signals.

#include "base/agreed_target.h"
#include "engine/engine.h"
#include "history/history_file.h"
#include "history/run_record_of_engine.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace parcelock {

struct EncryptionRequest {
    std::string source;
    std::string destination;
    // Never when no target stood there at the start: whatever takes the name
    // meanwhile is kept. Expected when the user agreed to replace the file
    // held in agreed, and only that one.
    ReplacePolicy replace = ReplacePolicy::Never;
    // Held open from the question to the commit, so that a file system that
    // renumbers a forgotten file (exfat-fuse) still knows it.
    std::shared_ptr<const AgreedTarget> agreed;
    // The certificate as the window read, checked and showed it: the run
    // encrypts for it and never reads the file again. A load that failed
    // fails the run with its reason.
    RecipientLoad recipient;
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    // Where the run is recorded, on the job's own thread: a history held
    // locked by another program never stops the window. None: not recorded.
    std::optional<HistoryPlace> history;
};

// What a run of the window asks of the engine, and whether the recent lists
// reached the settings before it.
struct RunPlan {
    EncryptionRequest request;
    bool recentPathsSaved = true;
};

// One encryption. Both signals are emitted on the thread that owns the job
// (the interface thread), every progress report before finished.
class EncryptionJob : public QObject {
    Q_OBJECT

public:
    explicit EncryptionJob(EncryptionRequest request, QObject* parent = nullptr);
    // Cancels a run still going and waits for the engine to stop.
    ~EncryptionJob() override;
    EncryptionJob(const EncryptionJob&) = delete;
    EncryptionJob& operator=(const EncryptionJob&) = delete;

    // Starts the engine; once per job.
    void start();
    // The engine stops at its next chunk and leaves the target as it was;
    // finished then reports Cancelled. Nothing once the run has ended.
    void cancel();
    // From start until just before finished is emitted.
    bool isRunning() const { return m_running; }

signals:
    // Bytes of the source done, and its size.
    void progress(std::uint64_t done, std::uint64_t total);
    // The engine's result (Ok, Cancelled with the target as it was, or the
    // kind of failure with its English text) and the recipient, for the
    // history; recorded when the request named a history.
    void finished(const parcelock::RecordedEncryption& run);

private:
    RecordedEncryption Work();
    void Finish(const RecordedEncryption& run);

    const EncryptionRequest m_request;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    bool m_running = false;
};

} // namespace parcelock
