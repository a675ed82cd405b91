#include "batch_run.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "base/agreed_target.h"
#include "base/file_io.h"
#include "base/stop_signals.h"
#include "base/temporary_files.h"
#include "cli/progress_line.h"
#include "run_ledger.h"
#include "recipient_guard.h"
#include "run_support.h"
#include "target_check.h"
#include "test_hook.h"
#include "engine/engine.h"
#include "history/run_record_of_engine.h"
#include "settings/settings_location.h"

namespace parcelock::cli {

namespace {

struct BatchFile {
    std::string source;
    std::string target;
    std::uint64_t size = 0; // as seen at the start, for the progress line
    // What held the target's name at the start. With --force only that file
    // is replaced: never one the batch wrote itself (two sources "A" and "a"
    // on a file system that ignores case), nor one that came meanwhile. Held
    // open till the end, so that FUSE keeps its inode number.
    bool targetExisted = false;
    AgreedTarget agreed{};
};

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

struct Batch {
    std::vector<BatchFile> files;
    Recipient recipient; // loaded once, shared by every file
    bool force = false;
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    SecondCore secondCore = SecondCore::Leave; // a core free beside each worker
    const std::atomic<bool>* cancel = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> succeeded{0};
    std::unique_ptr<BatchReport> report;
    RunLedger* ledger = nullptr;
};

EncryptResult Failure(Status status, std::string message)
{
    EncryptResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// Encrypts one file.
EncryptResult EncryptOne(Batch& batch, const BatchFile& file, std::uint64_t& credited)
{
    const TargetCheck check = CheckTarget(file.source, file.target, batch.force);
    if (check != TargetCheck::Free) {
        RemoveStaleTemporariesBeside(file.target); // what killed runs left there
        return Failure(StatusOf(check), TargetRefusedText(file.source, file.target, check));
    }
    EncryptOptions options;
    options.cancel = batch.cancel;
    options.cipher = batch.cipher;
    options.secondCore = batch.secondCore;
    if (batch.force && file.targetExisted) {
        options.replace = ReplacePolicy::Expected;
        options.agreed = &file.agreed;
    }
    options.progress = [&batch, &credited](std::uint64_t done, std::uint64_t) {
        if (done > credited) {
            batch.report->Advance(done - credited);
            credited = done;
        }
    };
    EncryptResult result =
        Encrypt(SourceFile{file.source}, TargetFile{file.target}, batch.recipient, options);
    test_hook::Reach(test_hook::afterEncrypt);
    TargetCheck refused = TargetCheckOf(result.status);
    if (refused == TargetCheck::Taken && batch.force) {
        refused = TargetCheck::Appeared; // --force, yet nothing was there at the start
    }
    if (refused != TargetCheck::Free) {
        result.message = TargetRefusedText(file.source, file.target, refused);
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
        EncryptResult result;
        try {
            result = EncryptOne(batch, file, credited);
        } catch (const std::bad_alloc&) {
            result = Failure(Status::OutOfMemory, "Error. Out of memory.");
        } catch (const std::exception& error) {
            result = Failure(Status::Internal, std::string("Error. ") + error.what());
        }
        batch.ledger->Record(RecordOfRun(kProgramCommandLine, SourceFile{file.source},
                                         TargetFile{file.target}, &batch.recipient, result));
        if (result.ok()) {
            batch.succeeded.fetch_add(1);
        } else if (result.status != Status::Cancelled) {
            // One cancellation line for the whole batch comes at its end.
            batch.report->Message(Prefixed(file.source + ": " + AsLine(result.message)));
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
        BatchFile file{source, folder + BatchOutputName(source)};
        struct stat status {};
        if (::stat(source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            file.size = static_cast<std::uint64_t>(status.st_size);
        }
        if (commandLine.force && ::lstat(file.target.c_str(), &status) == 0) {
            file.targetExisted = true;
            file.agreed = AgreedTarget(file.target, AgreedTarget::Link::Itself);
        }
        files.push_back(std::move(file));
    }
    return files;
}

// An output that would be one of the batch's own sources, by its path or as
// the same file (device and inode) under another name, is refused before any
// work, with or without --force: the plain file would be lost.
bool OutputIsASource(const std::vector<BatchFile>& files, std::string& error)
{
    const auto normal = [](const std::string& path) {
        return std::filesystem::path(path).lexically_normal().string();
    };
    std::map<std::string, const std::string*> byPath;
    std::map<std::pair<dev_t, ino_t>, const std::string*> byFile;
    for (const BatchFile& file : files) {
        byPath.emplace(normal(file.source), &file.source);
        struct stat status {};
        if (::stat(file.source.c_str(), &status) == 0) {
            byFile.emplace(std::pair(status.st_dev, status.st_ino), &file.source);
        }
    }
    for (const BatchFile& file : files) {
        const std::string* source = nullptr;
        struct stat status {};
        if (const auto samePath = byPath.find(normal(file.target)); samePath != byPath.end()) {
            source = samePath->second;
        } else if (::lstat(file.target.c_str(), &status) == 0) {
            const auto sameFile = byFile.find(std::pair(status.st_dev, status.st_ino));
            source = sameFile != byFile.end() ? sameFile->second : nullptr;
        }
        if (source != nullptr) {
            error = "SOURCE " + file.source + " would write " + file.target + ", which is SOURCE " +
                    *source + "\n";
            return true;
        }
    }
    return false;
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

// Every file of the batch ends with the same failure, before any was begun.
void RecordEveryFile(Batch& batch, const Result& failure)
{
    for (const BatchFile& file : batch.files) {
        batch.ledger->Record(RecordOfRun(kProgramCommandLine, SourceFile{file.source},
                                         TargetFile{file.target}, &batch.recipient, failure));
    }
}

// The batch itself, while the stop signals are handled; its exit status.
int EncryptStoppably(const CommandLine& commandLine, Batch& batch, const StopSignals& interrupt)
{
    std::string refusal;
    if (!DefaultsMayBeUsed(LocateSettingsOfThisProgram(), &refusal)) {
        RecordEveryFile(batch, RecipientRefused(refusal));
        return kExitEncryptionFailed;
    }
    const RecipientSource source{NamedCertificate(commandLine), CurrentDirectory()};
    const Result certificate = ResolveCertificate(source.certificatePath, source.discoveryDirectory,
                                                  interrupt.flag(), batch.recipient);
    if (!certificate.ok()) {
        RecordEveryFile(batch, certificate);
        PrintError(certificate.message);
        return FailureStatus(interrupt.signalNumber());
    }
    PrintCertificateWarnings(batch.recipient, commandLine.quiet);
    // A batch checks its recipient once, before any file.
    const RecipientGuard guard(LocateSettingsOfThisProgram(), source, batch.recipient,
                               CurrentDirectory());
    refusal.clear();
    if (!RecipientMayBeUsed(guard, commandLine.acceptNewRecipient, commandLine.quiet, &refusal)) {
        RecordEveryFile(batch, RecipientRefused(refusal));
        return kExitEncryptionFailed;
    }
    batch.force = commandLine.force;
    batch.cipher = commandLine.cipher.value_or(ContentCipherKind::TripleDesCbc);
    batch.cancel = &interrupt.flag();
    std::uint64_t bytesTotal = 0;
    for (const BatchFile& file : batch.files) {
        bytesTotal += file.size;
    }
    batch.report = std::make_unique<BatchReport>(batch.files.size(), bytesTotal, commandLine.quiet);

    const unsigned workers = WorkerCount(commandLine, batch.files.size());
    // Fewer workers than cores: each file's writing may take a core of its own.
    batch.secondCore =
        workers < std::thread::hardware_concurrency() ? SecondCore::Use : SecondCore::Leave;
    RunWorkers(batch, workers);
    batch.report->Finish();
    if (batch.succeeded.load() != 0) {
        RememberRecipient(guard, commandLine.quiet);
    }

    // Every file done is success, even when a signal came after the last one.
    if (batch.succeeded.load() == batch.files.size()) {
        return kExitSuccess;
    }
    if (interrupt.signalNumber() != 0) {
        PrintError(kCancelledMessage);
        return FailureStatus(interrupt.signalNumber());
    }
    return kExitEncryptionFailed;
}

} // namespace

int RunBatch(const CommandLine& commandLine)
{
    std::string error;
    if (!CheckOutputFolder(commandLine.outputDirectory, error)) {
        PrintError(error);
        return kExitUsage;
    }
    Batch batch;
    batch.files = ListFiles(commandLine);
    if (OutputIsASource(batch.files, error)) {
        PrintError(error);
        return kExitUsage;
    }

    const StopSignals interrupt;
    RunLedger ledger(commandLine);
    batch.ledger = &ledger;
    const int status = EncryptStoppably(commandLine, batch, interrupt);
    // The outcome is settled: a signal from here to the exit cannot change it.
    BlockStopSignals();
    return ledger.ExitStatus(status);
}

} // namespace parcelock::cli
