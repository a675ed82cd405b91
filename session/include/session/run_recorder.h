#pragma once
// The record of every job's outcome: the history line where the program's
// settings put it, and the --json line handed to the caller's sink. Shared by
// a run's worker threads.

#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "history/history_file.h"
#include "history/run_record.h"
#include "session/program_setup.h"
#include "session/run_types.h"

namespace parcelock::session {

// Where a program wants to hear of its records; both may be empty. Called one
// at a time, on the thread that recorded.
struct RecordSinks {
    // Each job's --json line, with its line feed.
    std::function<void(const std::string& line)> json;
    // A history line that could not be written, and why (English).
    std::function<void(const std::string& problem)> historyProblem;
};

class RunRecorder {
public:
    RunRecorder(Program program, HistoryPlace history, RecordSinks sinks);
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // Records one job: the history line first, so that a JSON line that cannot
    // be written loses nothing else. recipient: the certificate as far as it
    // was read, nullptr when none was looked at. Empty when the history line
    // was written (or is switched off), else why not. transport: the key
    // transport the job used or would have used, for the --json line.
    // reason: the Norwegian sentence the record keeps (see RecordedReason).
    std::string Record(const Job& job, const Recipient* recipient, const EncryptResult& result,
                       KeyTransport transport, std::string_view reason);
    // The same for a run for several recipients: the first one fills the
    // history's columns, and the --json line lists them all.
    std::string Record(const Job& job, std::span<const Recipient* const> recipients,
                       const EncryptResult& result, KeyTransport transport,
                       std::string_view reason);

private:
    const char* m_program;
    HistoryPlace m_history;
    RecordSinks m_sinks;
    std::mutex m_mutex;
};

} // namespace parcelock::session
