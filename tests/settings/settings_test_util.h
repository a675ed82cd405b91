#pragma once
// Helpers of the settings tests beyond the shared ones: reading a file that
// may be missing, and running code in a child process.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace parcelock::test {

// The file's bytes, or nothing when there is no such file.
inline std::optional<std::string> ReadIfPresent(const std::string& path)
{
    if (!std::filesystem::is_regular_file(path)) {
        return std::nullopt;
    }
    return ReadFile(path);
}

// Runs body in a forked child and gives its exit status (-1 when it did not
// exit normally). The child ends with _exit, so no test machinery runs there.
inline int RunInChild(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace parcelock::test
