#pragma once
// Where parcelock-encrypt reports each file's run besides its messages: always
// a line in the history (unless the settings switch it off), and with --json a
// JSON line on stdout. Shared by the workers of a batch.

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

    // Reports one file's run: the history line first, so that a JSON line
    // that cannot be written loses nothing else. A history that cannot be
    // written never fails the run: it is said once on stderr, and not at all
    // with --quiet. A JSON line that cannot be written is said once, --quiet
    // or not, and changes the exit status (see ExitStatus).
    void Record(const RunRecord& record);

    // The exit status of a run that would end with status: kExitJsonLost
    // instead of success or a failed file once a JSON line was lost, since
    // stdout then no longer tells what happened; a signal's status stays.
    int ExitStatus(int status) const;

private:
    void WriteJson(const RunRecord& record);

    mutable std::mutex m_mutex;
    bool m_json = false;
    bool m_quiet = false;
    HistoryPlace m_place;
    bool m_warned = false;
    bool m_jsonLost = false;
};

} // namespace parcelock::cli
