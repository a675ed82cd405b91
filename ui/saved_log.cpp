#include "saved_log.h"

#include "base/unique_fd.h"

#include <cerrno>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

bool ReadAll(int fd, std::string& content)
{
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t put = ::write(fd, data.data(), data.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

bool ReadMirror(const std::string& mirror, std::string& content)
{
    UniqueFd file(
        ::open(mirror.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        errno = EINVAL;
        return false;
    }
    return ReadAll(file.get(), content);
}

// The process's umask, read without changing it (another thread may be
// making files).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Umask:") {
            unsigned value = 022;
            status >> std::oct >> value;
            return static_cast<mode_t>(value & 0777);
        }
    }
    return 022;
}

bool WriteThroughTemporary(const std::string& target, std::string_view content)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + (folder == "." ? "/." : ".") + name + ".XXXXXX";
    UniqueFd file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file)
        return false;
    // A saved log is an ordinary document: the mode a new file gets.
    bool ok = WriteAll(file.get(), content) && ::fchmod(file.get(), 0666 & ~CurrentUmask()) == 0 &&
              ::fsync(file.get()) == 0;
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}

} // namespace

bool SaveLogCopy(const std::string& mirror, const std::string& target, std::string& error)
{
    std::string content;
    if (!ReadMirror(mirror, content) || !WriteThroughTemporary(target, content)) {
        error = std::generic_category().message(errno);
        return false;
    }
    return true;
}

} // namespace parcelock
