#include "batch_run.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/file_io.h"
#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "run_ledger.h"
#include "run_support.h"
#include "test_points.h"

namespace parcelock::cli {

namespace {

// The batch's messages and progress line on stderr, shared by the workers.
class BatchReport {
public:
    BatchReport(std::uint64_t filesTotal, std::uint64_t bytesTotal, bool quiet)
        : m_filesTotal(filesTotal), m_bytesTotal(bytesTotal)
    {
        if (!quiet && ::isatty(STDERR_FILENO)) {
            m_line = std::make_unique<ProgressLine>(STDERR_FILENO);
            DrawLocked();
        }
    }

    void Advance(std::uint64_t bytes)
    {
        const std::lock_guard lock(m_mutex);
        m_bytesDone += bytes;
        DrawLocked();
    }
    void FileFinished(std::uint64_t remainingBytes)
    {
        const std::lock_guard lock(m_mutex);
        m_bytesDone += remainingBytes;
        ++m_filesDone;
        DrawLocked();
    }
    // A message on a line of its own, the progress line drawn again below it.
    void Message(const std::string& text)
    {
        const std::lock_guard lock(m_mutex);
        if (m_line) {
            m_line->Clear();
        }
        WriteError(text);
        DrawLocked();
    }
    void Finish()
    {
        const std::lock_guard lock(m_mutex);
        m_line.reset();
    }

private:
    void DrawLocked()
    {
        if (m_line) {
            m_line->ShowText(
                FormatBatchProgressLine(m_filesDone, m_filesTotal, m_bytesDone, m_bytesTotal));
        }
    }

    std::mutex m_mutex;
    std::unique_ptr<ProgressLine> m_line;
    std::uint64_t m_filesDone = 0;
    const std::uint64_t m_filesTotal;
    std::uint64_t m_bytesDone = 0;
    const std::uint64_t m_bytesTotal;
};

// The jobs of the command line: each source to its output in the output folder.
std::vector<session::Job> ListJobs(const CommandLine& commandLine)
{
    std::string folder = commandLine.outputDirectory;
    if (folder.back() != '/') {
        folder += '/';
    }
    std::vector<session::Job> jobs;
    jobs.reserve(commandLine.sources.size());
    for (const std::string& source : commandLine.sources) {
        jobs.push_back({source, folder + BatchOutputName(source)});
    }
    return jobs;
}

// Each source's size as seen at the start, for the progress line.
std::vector<std::uint64_t> SourceSizes(const std::vector<session::Job>& jobs)
{
    std::vector<std::uint64_t> sizes(jobs.size(), 0);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        struct stat status {};
        if (::stat(jobs[i].source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            sizes[i] = static_cast<std::uint64_t>(status.st_size);
        }
    }
    return sizes;
}

// An output that would be one of the batch's own sources, by its path or as
// the same file (device and inode) under another name, is refused before any
// work, with or without --force: the plain file would be lost.
bool OutputIsASource(const std::vector<session::Job>& jobs, std::string& error)
{
    const auto normal = [](const std::string& path) {
        return std::filesystem::path(path).lexically_normal().string();
    };
    std::map<std::string, const std::string*> byPath;
    std::map<std::pair<dev_t, ino_t>, const std::string*> byFile;
    for (const session::Job& job : jobs) {
        byPath.emplace(normal(job.source), &job.source);
        struct stat status {};
        if (::stat(job.source.c_str(), &status) == 0) {
            byFile.emplace(std::pair(status.st_dev, status.st_ino), &job.source);
        }
    }
    for (const session::Job& job : jobs) {
        const std::string* source = nullptr;
        struct stat status {};
        if (const auto samePath = byPath.find(normal(job.target)); samePath != byPath.end()) {
            source = samePath->second;
        } else if (::lstat(job.target.c_str(), &status) == 0) {
            const auto sameFile = byFile.find(std::pair(status.st_dev, status.st_ino));
            source = sameFile != byFile.end() ? sameFile->second : nullptr;
        }
        if (source != nullptr) {
            error = "SOURCE " + job.source + " would write " + job.target + ", which is SOURCE " +
                    *source + "\n";
            return true;
        }
    }
    return false;
}

// The output folder must be a folder; false with the line saying why not.
bool CheckOutputFolder(const std::string& folder, std::string& error)
{
    struct stat status {};
    int problem = 0;
    if (::stat(folder.c_str(), &status) != 0) {
        problem = errno;
    } else if (!S_ISDIR(status.st_mode)) {
        problem = ENOTDIR;
    }
    if (problem == 0) {
        return true;
    }
    error = "output folder " + folder + ": " + SystemText(problem) + "\n";
    return false;
}

// The run's control: each file's progress and its message, reported as the
// workers go; credited: how much of each file the line counts already.
session::RunControl ControlOf(const CommandLine& commandLine, BatchReport& report,
                              const std::vector<std::uint64_t>& sizes,
                              std::vector<std::uint64_t>& credited,
                              const std::vector<session::Job>& jobs, const std::atomic<bool>& stop)
{
    session::RunControl control = ChoicesOf(commandLine);
    control.cancel = &stop;
    control.jobs = commandLine.jobs;
    control.encrypted = [](std::size_t) { test_point::Reach(test_point::afterEncrypt); };
    control.progress = [&report, &credited](std::size_t job, std::uint64_t done, std::uint64_t) {
        if (done > credited[job]) {
            report.Advance(done - credited[job]);
            credited[job] = done;
        }
    };
    control.finished = [&report, &sizes, &credited, &jobs](std::size_t job,
                                                           const session::JobOutcome& outcome) {
        if (outcome.result.status == Status::Cancelled) {
            // One cancellation line for the whole batch comes at its end.
            if (outcome.started) {
                report.FileFinished(sizes[job] > credited[job] ? sizes[job] - credited[job] : 0);
            }
            return;
        }
        if (!outcome.result.ok()) {
            report.Message(Prefixed(jobs[job].source + ": " + AsLine(outcome.result.message)));
        }
        report.FileFinished(sizes[job] > credited[job] ? sizes[job] - credited[job] : 0);
    };
    return control;
}

// The batch itself, while the stop signals are handled; its exit status.
int EncryptStoppably(const CommandLine& commandLine, session::Session& session,
                     const std::vector<session::Job>& jobs, const StopSignals& interrupt)
{
    if (!DefaultsMayBeUsed(session, jobs, ChoicesOf(commandLine).keyTransport)) {
        return kExitEncryptionFailed;
    }
    // A batch loads and checks its recipients once, before any file.
    const std::vector<session::CheckedRecipient> recipients =
        CheckRecipients(session, commandLine, interrupt.flag());
    const session::Answers answers = AnswersOf(commandLine, session::ReplaceAnswer::AsChecked);
    if (const std::optional<session::Refusal> refusal =
            session::RecipientsRefusal(recipients, answers)) {
        session.Run(jobs, recipients, answers,
                    ChoicesOf(commandLine)); // records every file as refused
        if (refusal->kind == session::RefusalKind::CertificateUnusable) {
            PrintError(AsLine(refusal->result.message));
            return FailureStatus(interrupt.signalNumber());
        }
        PrintLines(refusal->result.message);
        return kExitEncryptionFailed;
    }
    const std::vector<std::uint64_t> sizes = SourceSizes(jobs);
    std::uint64_t bytesTotal = 0;
    for (const std::uint64_t size : sizes) {
        bytesTotal += size;
    }
    BatchReport report(jobs.size(), bytesTotal, commandLine.quiet);
    std::vector<std::uint64_t> credited(jobs.size(), 0);
    const session::RunSummary summary =
        session.Run(jobs, recipients, answers,
                    ControlOf(commandLine, report, sizes, credited, jobs, interrupt.flag()));
    report.Finish();
    ReportRemembered(summary, commandLine.quiet);
    // Every file done is success, even when a signal came after the last one.
    if (summary.succeeded == jobs.size()) {
        return kExitSuccess;
    }
    if (interrupt.signalNumber() != 0) {
        PrintError(kCancelledMessage);
        return FailureStatus(interrupt.signalNumber());
    }
    return kExitEncryptionFailed;
}

} // namespace

int RunBatch(const CommandLine& commandLine, const session::ProgramSetup& setup)
{
    std::string error;
    if (!CheckOutputFolder(commandLine.outputDirectory, error)) {
        PrintError(error);
        return kExitUsage;
    }
    const std::vector<session::Job> jobs = ListJobs(commandLine);
    if (OutputIsASource(jobs, error)) {
        PrintError(error);
        return kExitUsage;
    }

    const StopSignals interrupt;
    RunLedger ledger(commandLine);
    session::Session session(setup, ledger.Sinks());
    const int status = EncryptStoppably(commandLine, session, jobs, interrupt);
    // The outcome is settled: a signal from here to the exit cannot change it.
    BlockStopSignals();
    return ledger.ExitStatus(status);
}

} // namespace parcelock::cli
