/*
 * Turns the result of one job into a run record and hands it to the history and, when set, to a
 * sink for JSON lines. Both forms of Record meet in the one that takes a span: it builds the
 * record first and writes it under m_mutex, so jobs that end on different threads are written one
 * after another.
 */
#include "session/run_recorder.h"

#include <utility>

#include "history/run_record_of_engine.h"
#include "settings/key_transport_setting.h"

namespace parcelock::session {

RunRecorder::RunRecorder(Program program, HistoryPlace history, RecordSinks sinks)
    : m_program(ProgramName(program)), m_history(std::move(history)), m_sinks(std::move(sinks))
{}

std::string RunRecorder::Record(const Job& job, const Recipient* recipient,
                                const EncryptResult& result, KeyTransport transport,
                                std::string_view reason)
{
    const Recipient* const one[] = {recipient};
    return Record(job, std::span<const Recipient* const>(one, recipient == nullptr ? 0 : 1), result,
                  transport, reason);
}

std::string RunRecorder::Record(const Job& job, std::span<const Recipient* const> recipients,
                                const EncryptResult& result, KeyTransport transport,
                                std::string_view reason)
{
    RunRecord record = RecordOfRun(m_program, SourceFile{job.source}, TargetFile{job.target},
                                   recipients.empty() ? nullptr : recipients.front(), result);
    // RecordOfRun is given the first recipient alone. From two on, each is listed here, the first
    // included; a single one adds nothing to the list.
    if (recipients.size() > 1) {
        for (const Recipient* recipient : recipients) {
            record.recipients.push_back(
                {recipient->subject(), recipient->serialHex(), recipient->fingerprintSha256()});
        }
    }
    record.keyTransport = KeyTransportSettingValue(transport);
    record.reason = reason;
    const std::lock_guard lock(m_mutex);
    std::string problem;
    // RecordRun stands first in the condition so that the history is written even when no
    // historyProblem sink is set. A failure does not hold back the JSON line.
    if (!RecordRun(m_history, record, problem) && m_sinks.historyProblem) {
        m_sinks.historyProblem(problem);
    }
    if (m_sinks.json) {
        m_sinks.json(FormatJsonLine(record));
    }
    return problem;
}

} // namespace parcelock::session
