// Two processes writing different keys of one file at once lose none of them.

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

constexpr int kWriters = 2;
constexpr int kKeysEach = 200;

std::string KeyName(int writer, int i)
{
    return "Writer" + std::to_string(writer) + "Key" + std::to_string(i);
}

std::string ValueOf(int writer, int i)
{
    return "/data/" + std::to_string(writer) + "/file" + std::to_string(i * 7) + ".txt";
}

TEST(ProfileConcurrency, TwoProcessesKeepEveryKey)
{
    test::TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");

    // Both children wait on the pipe and start together when it closes.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char byte = 0;
            while (::read(gate[0], &byte, 1) > 0) {
            }
            bool allWritten = true;
            for (int i = 0; i < kKeysEach; ++i) {
                allWritten &=
                    WriteProfileString(ini, "System", KeyName(writer, i), ValueOf(writer, i));
            }
            ::_exit(allWritten ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write failed";
    }

    for (int writer = 0; writer < kWriters; ++writer) {
        for (int i = 0; i < kKeysEach; ++i) {
            EXPECT_EQ(GetProfileString(ini, "System", KeyName(writer, i)), ValueOf(writer, i))
                << KeyName(writer, i);
        }
    }
    const std::string content = test::ReadFile(ini);
    EXPECT_EQ(content.find("[System]"), content.rfind("[System]")) << "section written twice";
    EXPECT_EQ(test::ListFolder(dir.path()).size(), 1u) << "temporary file left";
}

} // namespace
} // namespace parcelock
