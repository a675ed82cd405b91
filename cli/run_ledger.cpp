#include "run_ledger.h"

#include <cerrno>
#include <cstddef>
#include <utility>

#include <poll.h>
#include <unistd.h>

#include "base/file_io.h"
#include "run_support.h"

namespace parcelock::cli {
namespace {

// Writes text whole to stdout; false with error set when it cannot. Straight
// to the descriptor, so that a failure is seen here and not at exit.
bool WriteStdout(const std::string& text, int& error)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put < 0 && errno == EAGAIN) {
            // A non-blocking stdout handed down by the caller: wait until it takes more.
            pollfd ready{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) {
                continue;
            }
        }
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

RunLedger::RunLedger(const CommandLine& commandLine)
    : m_json(commandLine.json), m_quiet(commandLine.quiet)
{}

session::RecordSinks RunLedger::Sinks()
{
    session::RecordSinks sinks;
    sinks.historyProblem = [this](const std::string& problem) { HistoryProblem(problem); };
    if (m_json) {
        sinks.json = [this](const std::string& line) { WriteJson(line); };
    }
    return sinks;
}

void RunLedger::HistoryProblem(const std::string& problem)
{
    const std::lock_guard lock(m_mutex);
    if (!m_warned && !m_quiet) {
        m_warned = true;
        PrintError("the history was not written: " + problem + "\n");
    }
}

void RunLedger::WriteJson(const std::string& line)
{
    // A whole line at once, so a reader never sees half of one.
    int error = 0;
    if (WriteStdout(line, error)) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    if (m_jsonLost) {
        return;
    }
    m_jsonLost = true;
    PrintError("the --json line could not be written: " + SystemText(error) + "\n");
}

int RunLedger::ExitStatus(int status) const
{
    const std::lock_guard lock(m_mutex);
    const bool settled = status == kExitSuccess || status == kExitEncryptionFailed;
    return m_jsonLost && settled ? kExitJsonLost : status;
}

} // namespace parcelock::cli
