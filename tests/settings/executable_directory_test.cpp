// Where the settings file lives: beside the executable, whatever the current directory.

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

// Checks that a folder is cut out of an executable's path by text alone, and that the running
// program's folder and settings path do not follow the current directory.
TEST(DirectoryOfExecutablePath, TextBeforeTheLastSlash)
{
    struct Case {
        const char* path;
        const char* directory;
    };
    // Linux adds " (deleted)" to the path of a running program whose file is gone; it stands after
    // the last slash and so drops out. For /parcelock the result is empty, and adding
    // /Parcelock.INI to that still gives a path in the root.
    for (const Case& c : {Case{"/opt/parcelock/bin/parcelock", "/opt/parcelock/bin"},
                          Case{"/usr/bin/parcelock (deleted)", "/usr/bin"},
                          Case{"/tools/my dir/parcelock", "/tools/my dir"}, Case{"/parcelock", ""},
                          Case{"parcelock", "."}}) {
        EXPECT_EQ(DirectoryOfExecutablePath(c.path), c.directory) << c.path;
    }
}

TEST(ExecutableDirectory, IsTheTestProgramsFolderWhateverTheCurrentDirectory)
{
    const std::string expected = std::filesystem::canonical(PARCELOCK_TEST_BINARY_DIR).string();
    test::TempDir elsewhere;
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    const std::string directory = ExecutableDirectory();
    const std::string profile = ProfilePathBesideExecutable();
    // Changed back before the results are compared, as the current directory belongs to the whole
    // process and later tests share it.
    ASSERT_EQ(::chdir(before.c_str()), 0);

    EXPECT_EQ(directory, expected);
    EXPECT_EQ(profile, expected + "/Parcelock.INI");
}

} // namespace
} // namespace parcelock
