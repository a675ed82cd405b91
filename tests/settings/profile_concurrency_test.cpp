// Two processes writing different keys of one file at once lose none of them,
// also in a folder they may write but not read.

#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

struct FolderCase {
    const char* name;
    // False: the writers may write the folder but not read it. Root's writers
    // then become nobody before a folder of mode 0733; any other user's stay
    // as they are, before a folder of mode 0333.
    bool readable;
};

// Names the case in test output.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProfileConcurrency : public testing::TestWithParam<FolderCase> {};

TEST_P(ProfileConcurrency, TwoProcessesKeepEveryKey)
{
    const FolderCase& c = GetParam();
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = (dir / "shared");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const bool unreadable = !c.readable;
    const mode_t mode = c.readable ? 0700 : (::geteuid() == 0 ? 0733 : 0333);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    const std::string ini = folder + "/Parcelock.INI";

    // Both children wait on the pipe and start together when it closes.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            if (unreadable && !test::BecomeUnprivileged()) {
                ::_exit(3);
            }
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
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "a write failed (1) or the writer could not drop root (3)";
    }

    for (int writer = 0; writer < kWriters; ++writer) {
        for (int i = 0; i < kKeysEach; ++i) {
            EXPECT_EQ(GetProfileString(ini, "System", KeyName(writer, i)), ValueOf(writer, i))
                << KeyName(writer, i);
        }
    }
    const std::string content = test::ReadFile(ini);
    EXPECT_EQ(content.find("[System]"), content.rfind("[System]")) << "section written twice";
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(test::ListFolder(folder), test::FileAndLock("Parcelock.INI"))
        << "temporary file left";
}

const FolderCase kFolderCases[] = {
    {"ReadableFolder", true},
    {"FolderWritableNotReadable", false},
};

INSTANTIATE_TEST_SUITE_P(Folders, ProfileConcurrency, testing::ValuesIn(kFolderCases),
                         [](const testing::TestParamInfo<FolderCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock
