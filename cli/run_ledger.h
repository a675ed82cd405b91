#pragma once
// Where parcelock-encrypt reports each file's run besides its messages: the
// session writes the history line, and hands over the --json line, which goes
// to stdout, and a history that cannot be written, said on stderr. Shared by
// the workers of a batch.

#include <mutex>
#include <string>

#include "cli/command_line.h"
#include "session/run_recorder.h"

namespace parcelock::cli {

class RunLedger {
public:
    explicit RunLedger(const CommandLine& commandLine);
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // The sinks for the session's records, which call back into this ledger.
    // A history that cannot be written never fails the run: it is said once
    // on stderr, and not at all with --quiet. A JSON line that cannot be
    // written is said once, --quiet or not, and changes the exit status (see
    // ExitStatus).
    session::RecordSinks Sinks();

    // The exit status of a run that would end with status: kExitJsonLost
    // instead of success or a failed file once a JSON line was lost, since
    // stdout then no longer tells what happened; a signal's status stays.
    int ExitStatus(int status) const;

private:
    void HistoryProblem(const std::string& problem);
    void WriteJson(const std::string& line);

    mutable std::mutex m_mutex;
    bool m_json = false;
    bool m_quiet = false;
    bool m_warned = false;
    bool m_jsonLost = false;
};

} // namespace parcelock::cli
