/*
 * Builds a RunRecord from the engine's result, the paths and the certificate of a run. Both
 * overloads end in the one that takes an EncryptResult, which stamps the current time, makes the
 * paths absolute and stores either the target's hash or the failure message. The reason, the
 * recipients list and the key transport are left at their defaults.
 */
#include "history/run_record_of_engine.h"

#include "base/path_parts.h"

#include <cerrno>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

// The buffer doubles while getcwd reports that the path does not fit; another failure, such as a
// deleted working folder, gives "/" so that there is still a folder to resolve relative paths
// against.
std::string CurrentFolder()
{
    std::string buffer(256, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(buffer.find('\0'));
    return buffer;
}

RunResult ResultOf(Status status)
{
    switch (status) {
    case Status::Ok:
        return RunResult::Ok;
    case Status::Cancelled:
        return RunResult::Cancelled;
    default:
        return RunResult::Failed;
    }
}

// The engine's size when it read the source; else what the file holds now, so
// that a run refused early still says how much it was about. Unknown when
// there is no regular file to measure: a missing source is not 0 bytes.
std::optional<std::uint64_t> SourceSize(const std::string& source, const EncryptResult& result)
{
    // A size of 0 counts only from a run that went well; after a failure it may just mean that the
    // source was not read.
    if (result.sourceSize != 0 || result.ok()) {
        return result.sourceSize;
    }
    struct stat status {};
    if (::stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::string WithoutFinalLineBreaks(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

} // namespace

RunRecord RecordOfRun(const char* program, const SourceFile& source, const TargetFile& target,
                      const Recipient* recipient, const EncryptResult& result)
{
    const std::string folder = CurrentFolder();
    RunRecord record;
    record.time = FormatIsoLocalTime(std::time(nullptr));
    record.result = ResultOf(result.status);
    record.program = program;
    record.source = LexicallyAbsolute(source.path, folder);
    record.target = LexicallyAbsolute(target.path, folder);
    record.sourceSize = SourceSize(source.path, result);
    if (recipient != nullptr) {
        record.recipientName = recipient->subject();
        record.recipientSerial = recipient->serialHex();
        record.recipientFingerprint = recipient->fingerprintSha256();
    }
    if (result.ok()) {
        record.targetSha256 = result.targetSha256;
    } else {
        record.message = WithoutFinalLineBreaks(result.message);
    }
    return record;
}

RunRecord RecordOfRun(const char* program, const SourceFile& source, const TargetFile& target,
                      const Recipient* recipient, const Result& result)
{
    EncryptResult whole;
    // Copies just the base part; whole, being an EncryptResult, then selects the other overload,
    // so this does not call itself.
    static_cast<Result&>(whole) = result;
    return RecordOfRun(program, source, target, recipient, whole);
}

} // namespace parcelock
