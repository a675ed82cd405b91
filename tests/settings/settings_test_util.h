#pragma once
// Helpers of the settings tests beyond the shared ones: reading a file that
// may be missing, and running code in a child process.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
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

// Drops to an unprivileged user ("nobody") when running as root, so that
// folder permissions bind the process as they bind any user. Meant for a
// forked child; a process that is not root stays as it is.
inline bool BecomeUnprivileged()
{
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
}

// The names a write leaves in a settings file's folder: the file and its
// lock file, which is kept.
inline std::vector<std::string> FileAndLock(const std::string& name)
{
    return {"." + name + ".lock", name};
}

} // namespace parcelock::test
