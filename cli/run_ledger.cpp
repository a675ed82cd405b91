#include "run_ledger.h"

#include <cstdio>
#include <utility>

#include "run_support.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

RunLedger::RunLedger(const CommandLine& commandLine)
    : RunLedger(commandLine, HistoryPlaceAt(LocateSettingsOfThisProgram()))
{}

RunLedger::RunLedger(const CommandLine& commandLine, HistoryPlace place)
    : m_json(commandLine.json), m_quiet(commandLine.quiet), m_place(std::move(place))
{}

void RunLedger::Record(const RunRecord& record)
{
    const std::lock_guard lock(m_mutex);
    if (m_json) {
        // A whole line at once, so a reader never sees half of one.
        const std::string line = FormatJsonLine(record);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    std::string problem;
    if (!RecordRun(m_place, record, problem) && !m_warned && !m_quiet) {
        m_warned = true;
        PrintError("the history was not written: " + problem + "\n");
    }
}

} // namespace parcelock::cli
