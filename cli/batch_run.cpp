#include "cli/batch_run.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/stop_signals.h"
#include "cli/progress_line.h"
#include "cli/recipient_guard.h"
#include "cli/run_support.h"
#include "engine/engine.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

namespace {

struct BatchFile {
    std::string source;
    std::string target;
    std::uint64_t size = 0; // as seen at the start, for the progress line
};

// The batch's messages and progress line on stderr, shared by the workers.
class BatchReport {
public:
    BatchReport(std::uint64_t filesTotal, std::uint64_t bytesTotal)
        : m_filesTotal(filesTotal), m_bytesTotal(bytesTotal)
    {
        if (::isatty(STDERR_FILENO)) {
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

struct Batch {
    std::vector<BatchFile> files;
    Recipient recipient; // loaded once, shared by every file
    bool force = false;
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> anyFailed{false};
    std::atomic<bool> anyEncrypted{false};
    std::unique_ptr<BatchReport> report;
};

// Encrypts one file.
Result EncryptOne(Batch& batch, const BatchFile& file, std::uint64_t& credited)
{
    const TargetCheck check = CheckTarget(file.target, batch.force);
    if (check != TargetCheck::Free) {
        const Status refused =
            check == TargetCheck::Taken ? Status::TargetExists : Status::TargetNotRegular;
        return {refused, TargetRefusedText(file.target, check)};
    }
    EncryptOptions options;
    options.cancel = batch.cancel;
    options.replace = batch.force ? ReplacePolicy::Always : ReplacePolicy::Never;
    options.progress = [&batch, &credited](std::uint64_t done, std::uint64_t) {
        if (done > credited) {
            batch.report->Advance(done - credited);
            credited = done;
        }
    };
    Result result =
        Encrypt(SourceFile{file.source}, TargetFile{file.target}, batch.recipient, options);
    if (result.status == Status::TargetExists) {
        result.message = TargetRefusedText(file.target, TargetCheck::Taken);
    }
    return result;
}

// One worker: takes the next file not started until none is left or the
// batch is cancelled.
void EncryptFiles(Batch& batch)
{
    for (;;) {
        if (batch.cancel->load()) {
            return;
        }
        const std::size_t index = batch.next.fetch_add(1);
        if (index >= batch.files.size()) {
            return;
        }
        const BatchFile& file = batch.files[index];
        std::uint64_t credited = 0;
        Result result;
        try {
            result = EncryptOne(batch, file, credited);
        } catch (const std::bad_alloc&) {
            result = {Status::OutOfMemory, "Error. Out of memory."};
        } catch (const std::exception& error) {
            result = {Status::Internal, std::string("Error. ") + error.what()};
        }
        if (result.ok()) {
            batch.anyEncrypted.store(true);
        } else {
            batch.anyFailed.store(true);
            // One cancellation line for the whole batch comes at its end.
            if (result.status != Status::Cancelled) {
                batch.report->Message(file.source + ": " + AsLine(result.message));
            }
        }
        batch.report->FileFinished(file.size > credited ? file.size - credited : 0);
    }
}

std::vector<BatchFile> ListFiles(const CommandLine& commandLine)
{
    std::string folder = commandLine.outputDirectory;
    if (folder.back() != '/') {
        folder += '/';
    }
    std::vector<BatchFile> files;
    files.reserve(commandLine.sources.size());
    for (const std::string& source : commandLine.sources) {
        BatchFile file{source, folder + BatchOutputName(source), 0};
        struct stat status {};
        if (::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            file.size = static_cast<std::uint64_t>(status.st_size);
        }
        files.push_back(std::move(file));
    }
    return files;
}

unsigned WorkerCount(const CommandLine& commandLine, std::size_t fileCount)
{
    unsigned jobs = commandLine.jobs != 0 ? commandLine.jobs : std::thread::hardware_concurrency();
    if (jobs == 0) {
        jobs = 1;
    }
    return fileCount < jobs ? static_cast<unsigned>(fileCount) : jobs;
}

// Runs the workers: this thread is one of them, so a thread that cannot be
// made only lowers the number at once. Every thread is joined on return.
void RunWorkers(Batch& batch, unsigned count)
{
    std::vector<std::jthread> others;
    try {
        for (unsigned i = 1; i < count; ++i) {
            others.emplace_back(EncryptFiles, std::ref(batch));
        }
    } catch (const std::system_error&) {
        // fewer workers, same work
    }
    EncryptFiles(batch);
}

} // namespace

int RunBatch(const CommandLine& commandLine)
{
    struct stat folder {};
    int problem = 0;
    if (::stat(commandLine.outputDirectory.c_str(), &folder) != 0) {
        problem = errno;
    } else if (!S_ISDIR(folder.st_mode)) {
        problem = ENOTDIR;
    }
    if (problem != 0) {
        WriteError(std::string(kProgramName) + ": output folder " + commandLine.outputDirectory +
                   ": " + SystemErrorText(problem) + "\n");
        return kExitUsage;
    }

    const StopSignals interrupt;
    Batch batch;
    std::string message;
    const RecipientSource source{NamedCertificate(commandLine), CurrentDirectory()};
    if (!ResolveCertificate(source.certificatePath, source.discoveryDirectory, interrupt.flag(),
                            batch.recipient, message)) {
        WriteError(message);
        return FailureStatus(interrupt.signalNumber());
    }
    // A batch checks its recipient once, before any file.
    const RecipientGuard guard(LocateSettingsOfThisProgram(), source, batch.recipient,
                               CurrentDirectory());
    if (!RecipientMayBeUsed(guard, commandLine.acceptNewRecipient)) {
        return kExitEncryptionFailed;
    }

    batch.files = ListFiles(commandLine);
    batch.force = commandLine.force;
    batch.cancel = &interrupt.flag();
    std::uint64_t bytesTotal = 0;
    for (const BatchFile& file : batch.files) {
        bytesTotal += file.size;
    }
    batch.report = std::make_unique<BatchReport>(batch.files.size(), bytesTotal);

    RunWorkers(batch, WorkerCount(commandLine, batch.files.size()));
    batch.report->Finish();
    if (batch.anyEncrypted.load()) {
        RememberRecipient(guard);
    }

    if (interrupt.signalNumber() != 0) {
        WriteError(kCancelledMessage);
        return FailureStatus(interrupt.signalNumber());
    }
    return batch.anyFailed.load() ? kExitEncryptionFailed : kExitSuccess;
}

} // namespace parcelock::cli
