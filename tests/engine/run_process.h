#pragma once
// The engine run helper (engine_run_helper.cpp) as a child process, its output
// read line by line, so a test can kill it at a chosen moment.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace parcelock::test {

// Where the helper stops to be killed: at its first progress report, before
// its file is named; or inside its commit, once the placeholder is made
// (exfat, vfat) or once the names of an agreed replacement are exchanged.
enum class Hold { No, AtFirstReport, AtPlaceholder, AfterExchange };

// What the helper may replace: whatever stands at the name, nothing, or the
// file there when it starts (held open); with AgreedSwapped another program
// puts its own file there just before the commit replaces it.
enum class Replacing { Always, Never, Agreed, AgreedSwapped };

// The helper process, its output read line by line.
class RunProcess {
public:
    RunProcess(const std::string& source, const std::string& destination,
               const std::string& certificate, Hold hold = Hold::No,
               Replacing replacing = Replacing::Always)
    {
        int out[2];
        if (pipe(out) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
        std::string program = ENGINE_RUN_HELPER;
        std::vector<std::string> words{program, source, destination, certificate};
        static const char* const kHolds[] = {nullptr, "--hold-at-first-report",
                                             "--hold-at-placeholder", "--hold-after-exchange"};
        if (const char* option = kHolds[static_cast<int>(hold)]) {
            words.emplace_back(option);
        }
        if (replacing == Replacing::Never) {
            words.emplace_back("--never");
        } else if (replacing != Replacing::Always) {
            words.emplace_back("--agreed");
        }
        if (replacing == Replacing::AgreedSwapped) {
            words.emplace_back("--swap-at-the-commit");
        }
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("cannot start " + program);
        }
        m_output = fdopen(out[0], "r");
    }
    ~RunProcess()
    {
        Kill();
        if (m_output != nullptr) {
            std::fclose(m_output);
        }
    }

    // The next line, without its break; empty at the end of the output.
    std::string NextLine()
    {
        char buffer[512];
        if (std::fgets(buffer, sizeof buffer, m_output) == nullptr) {
            return {};
        }
        std::string line(buffer);
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        return line;
    }

    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
};

} // namespace parcelock::test
