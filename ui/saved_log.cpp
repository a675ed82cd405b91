/*
 * Reads the whole mirror into memory before the target is touched, so a failed read leaves the
 * target alone.
 */
#include "saved_log.h"

#include "base/file_io.h"
#include "base/replace_file.h"
#include "base/unique_fd.h"

#include <cerrno>
#include <cstdint>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

bool ReadMirror(const std::string& mirror, std::string& content)
{
    // O_NONBLOCK keeps the open from waiting for a writer if a pipe stands at this path.
    UniqueFd file(
        ::open(mirror.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0) {
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        // fstat succeeded and set no reason, so one is set here for SaveLogCopy to turn into text.
        errno = EINVAL;
        return false;
    }
    return ReadAll(file.get(), content, std::numeric_limits<std::uint64_t>::max());
}

} // namespace

bool SaveLogCopy(const std::string& mirror, const std::string& target, std::string& error)
{
    std::string content;
    // A saved log is an ordinary document: the mode a new file gets.
    if (!ReadMirror(mirror, content) ||
        ReplaceFileAtomically(target, content) != AtomicFile::Outcome::Done) {
        error = SystemText(errno);
        return false;
    }
    return true;
}

} // namespace parcelock
