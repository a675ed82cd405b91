#pragma once
// Watching another process from a test through /proc: which call its threads
// are blocked in, and how much it has written. Waits are bounded, so a process
// that hangs fails the test instead of hanging it.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace parcelock::test {

// Long enough for any honest step on a loaded machine; reaching it means a hang.
inline constexpr std::chrono::seconds kHangBound{120};

// Polls until ready() holds or the bound passes; false on the bound.
inline bool WaitUntil(const std::function<bool()>& ready,
                      std::chrono::milliseconds bound = kHangBound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        ::usleep(1000);
    }
    return true;
}

// True when some thread of process pid sits in system call number (as
// /proc/PID/task/TID/syscall shows it: the number first).
inline bool InSystemCall(pid_t pid, long number)
{
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "syscall");
        long current = -1;
        if (in >> current && current == number) {
            return true;
        }
    }
    return false;
}

// Bytes process pid has passed to write calls so far ("wchar" of /proc/PID/io).
inline std::uint64_t BytesWritten(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value) {
        if (key == "wchar:") {
            return value;
        }
    }
    return 0;
}

// True when process pid has a descriptor open on path.
inline bool HasOpen(pid_t pid, const std::string& path)
{
    std::error_code error;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError).string() == path) {
            return true;
        }
    }
    return false;
}

} // namespace parcelock::test
