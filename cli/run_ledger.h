#pragma once
// Where parcelock-encrypt reports each file's run besides its messages: with
// --json a JSON line on stdout, and always a line in the history (unless the
// settings switch it off). Shared by the workers of a batch.

#include <mutex>
#include <string>

#include "cli/command_line.h"
#include "history/history_file.h"
#include "history/run_record.h"

namespace parcelock::cli {

class RunLedger {
public:
    // The history where the settings of this program put it.
    explicit RunLedger(const CommandLine& commandLine);
    RunLedger(const CommandLine& commandLine, HistoryPlace place);
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // Reports one file's run. A history that cannot be written never fails the
    // run: it is said once on stderr, and not at all with --quiet.
    void Record(const RunRecord& record);

private:
    std::mutex m_mutex;
    bool m_json = false;
    bool m_quiet = false;
    HistoryPlace m_place;
    bool m_warned = false;
};

} // namespace parcelock::cli
