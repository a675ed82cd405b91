#pragma once
// Runs parcelock-encrypt as a child process with its own working directory,
// its output captured, and lets a test signal it while it runs.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/base/process_watch.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace parcelock::test {

struct ProcessResult {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    bool hung = false; // did not end within the hang bound and was killed
};

inline int StatusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

class ChildProcess {
public:
    // Starts program with arguments in folder workingDirectory. stderrPath, when
    // given, receives stderr instead of the capture file (a terminal, say);
    // stdoutFd, when given, is stdout instead of the capture file (a full
    // device, a pipe), and out stays empty.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& workingDirectory, const std::string& stderrPath = {},
                 int stdoutFd = -1)
        : m_outPath(m_captures / "stdout"), m_errPath(m_captures / "stderr")
    {
        std::vector<std::string> words{program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (stdoutFd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        const std::string& errTarget = stderrPath.empty() ? m_errPath : stderrPath;
        posix_spawn_file_actions_addopen(
            &actions, STDERR_FILENO, errTarget.c_str(),
            stderrPath.empty() ? O_WRONLY | O_CREAT | O_TRUNC : O_RDWR | O_NOCTTY, 0600);
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
        // A signal the test process ignores or blocks must reach the child;
        // SIGPIPE too, as a shell would leave it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigemptyset(&all);
        sigaddset(&all, SIGINT);
        sigaddset(&all, SIGTERM);
        sigaddset(&all, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int error =
            posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~ChildProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            int ignored = 0;
            ::waitpid(m_pid, &ignored, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // True while the child has not ended (it is not reaped here).
    bool Running() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }
    // True once the child has stopped (SIGSTOP) and not ended, within the hang bound.
    bool WaitUntilStopped() const
    {
        return WaitUntil([&] {
                   siginfo_t info{};
                   return !Running() || (::waitid(P_PID, static_cast<id_t>(m_pid), &info,
                                                  WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
                                         info.si_pid != 0);
               }) &&
               Running();
    }
    void Signal(int signalNumber) const { ::kill(m_pid, signalNumber); }
    pid_t pid() const { return m_pid; }

    // Waits for the end, at most the hang bound; a child still running then is
    // killed and reported as hung, so a hang fails the test instead of stalling it.
    ProcessResult Wait()
    {
        int waitStatus = 0;
        const bool ended = WaitUntil([&] {
            pid_t got;
            while ((got = ::waitpid(m_pid, &waitStatus, WNOHANG)) < 0 && errno == EINTR) {
            }
            return got != 0;
        });
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        ProcessResult result{StatusOf(waitStatus), ReadFile(m_outPath), ReadFile(m_errPath)};
        result.hung = !ended;
        return result;
    }

private:
    TempDir m_captures;
    std::string m_outPath;
    std::string m_errPath;
    pid_t m_pid = -1;
};

inline ProcessResult RunProgram(const std::string& program,
                                const std::vector<std::string>& arguments,
                                const std::string& workingDirectory)
{
    ChildProcess child(program, arguments, workingDirectory);
    return child.Wait();
}

} // namespace parcelock::test
