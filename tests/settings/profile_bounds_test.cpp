// What stands where the settings file should be: only a regular file of at
// most kMaxProfileBytes is read; anything else reads as a missing file and
// refuses writes, and stays as it was.

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"

namespace parcelock {
namespace {

using test::ReadIfPresent;
using test::RunInChild;
using test::TempDir;
using test::WriteFile;

constexpr std::size_t kLimit = static_cast<std::size_t>(kMaxProfileBytes);

constexpr rlim_t kMemoryLimit = rlim_t{1} << 30;

// A settings file of exactly size bytes whose key "Key" is "v", padded with a
// comment line.
std::string SettingsOfSize(std::size_t size)
{
    std::string text = "[System]\nKey=v\n;";
    text.append(size - text.size() - 1, 'x');
    text.append("\n");
    return text;
}

struct BoundsCase {
    const char* name;
    // Puts something at path (dir is the folder it is in).
    std::function<void(const TempDir& dir, const std::string& path)> make;
    std::optional<std::string> read; // nullopt: reads as missing
    const char* writeKey;
    bool writeAccepted;
};

// Names the case in test output.
void PrintTo(const BoundsCase& c, std::ostream* os)
{
    *os << c.name;
}

// What a path is: its type and, for a regular file, its bytes.
std::string Describe(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    if (S_ISLNK(status.st_mode)) {
        std::string target(4096, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const std::string resolved = target.front() == '/' ? target : folder + target;
        return "link to " + target + " (" + Describe(resolved) + ")";
    }
    if (S_ISREG(status.st_mode)) {
        return "file of " + std::to_string(status.st_size) +
               " bytes: " + ReadIfPresent(path).value();
    }
    return "type " + std::to_string(status.st_mode & S_IFMT);
}

// The folder and its regular files, for whoever writes them.
void MakeWritableForAll(const TempDir& dir)
{
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    for (const std::string& name : test::ListFolder(dir.path())) {
        const std::string path = dir / name;
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        }
    }
}

class Bounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(Bounds, ReadsAndWritesOnlyASettingsSizedRegularFile)
{
    const BoundsCase& c = GetParam();
    TempDir dir;
    const std::string ini = (dir / "Parcelock.INI");
    c.make(dir, ini);
    MakeWritableForAll(dir);
    const std::string before = Describe(ini);

    // In a child with bounded memory, so that a reader that does not stop
    // fails the test instead of exhausting the machine, and unprivileged, so
    // that a writer that wrongly goes ahead cannot replace a device in /dev.
    const int status = RunInChild([&] {
        const rlimit memory{kMemoryLimit, kMemoryLimit};
        if (::setrlimit(RLIMIT_AS, &memory) != 0 || !test::BecomeUnprivileged()) {
            return 8;
        }
        int faults = 0;
        if (GetProfileString(ini, "System", "Key", "DEFAULT") != c.read.value_or("DEFAULT")) {
            faults |= 1;
        }
        if (GetProfileInt(ini, "System", "Key", 7) != (c.read ? 0 : 7)) {
            faults |= 2;
        }
        if (WriteProfileString(ini, "System", c.writeKey, "w") != c.writeAccepted) {
            faults |= 4;
        }
        return faults;
    });
    EXPECT_EQ(status, 0) << "1: string read, 2: int read, 4: write result, 8: no limits";
    if (!c.writeAccepted) {
        EXPECT_EQ(Describe(ini), before) << "a refused write changed the file";
    } else {
        EXPECT_EQ(GetProfileString(ini, "System", c.writeKey), "w");
    }
}

void MakeFileOfSize(const std::string& path, std::size_t size)
{
    WriteFile(path, SettingsOfSize(size));
}

void MakeLink(const std::string& target, const std::string& path)
{
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

const BoundsCase kBoundsCases[] = {
    {"AtLimitReads", [](const TempDir&, const std::string& p) { MakeFileOfSize(p, kLimit); }, "v",
     "Key", true},
    {"AtLimitNoGrowth", [](const TempDir&, const std::string& p) { MakeFileOfSize(p, kLimit); },
     "v", "NewKey", false},
    {"OneByteOverLimit",
     [](const TempDir&, const std::string& p) { MakeFileOfSize(p, kLimit + 1); }, std::nullopt,
     "Key", false},
    {"TwoMiB", [](const TempDir&, const std::string& p) { MakeFileOfSize(p, 2 * kLimit); },
     std::nullopt, "Key", false},
    {"LinkToDevZero", [](const TempDir&, const std::string& p) { MakeLink("/dev/zero", p); },
     std::nullopt, "Key", false},
    {"LinkToDevNull", [](const TempDir&, const std::string& p) { MakeLink("/dev/null", p); },
     std::nullopt, "Key", false},
    {"Fifo", [](const TempDir&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     std::nullopt, "Key", false},
    {"Folder",
     [](const TempDir&, const std::string& p) {
         ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
         WriteFile(p + "/inner", "[System]\nKey=v\n");
     },
     std::nullopt, "Key", false},
    // A link to a regular file is followed, and the write goes to that file.
    {"LinkToSmallFile",
     [](const TempDir& d, const std::string& p) {
         MakeFileOfSize(d / "real.ini", 64);
         MakeLink("real.ini", p);
     },
     "v", "Key", true},
    {"LinkToBigFile",
     [](const TempDir& d, const std::string& p) {
         MakeFileOfSize(d / "real.ini", 2 * kLimit);
         MakeLink("real.ini", p);
     },
     std::nullopt, "Key", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Bounds, testing::ValuesIn(kBoundsCases),
                         [](const testing::TestParamInfo<BoundsCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

// A device refused as the settings file gets no lock file beside it. Tried on
// a device node of our own (the same device as /dev/zero), so that a faulty
// writer running as root litters a temporary folder, not /dev.
TEST(BoundsLock, RefusedDeviceGetsNoLockFileBesideIt)
{
    TempDir dir;
    const std::string devices = (dir / "dev");
    ASSERT_EQ(::mkdir(devices.c_str(), 0755), 0);
    if (::mknod((devices + "/zero").c_str(), S_IFCHR | 0666, ::makedev(1, 5)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    }
    const std::string ini = (dir / "Parcelock.INI");
    ASSERT_EQ(::symlink("dev/zero", ini.c_str()), 0);
    // Bounded memory, so that a faulty writer reading the device stops soon.
    const int status = RunInChild([&] {
        const rlimit memory{kMemoryLimit, kMemoryLimit};
        if (::setrlimit(RLIMIT_AS, &memory) != 0) {
            return 8;
        }
        return WriteProfileString(ini, "System", "Key", "v") ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "1: the write was accepted, 8: no memory limit";
    EXPECT_EQ(test::ListFolder(devices), std::vector<std::string>{"zero"});
    struct stat node {};
    ASSERT_EQ(::stat((devices + "/zero").c_str(), &node), 0);
    EXPECT_TRUE(S_ISCHR(node.st_mode));
}

} // namespace
} // namespace parcelock
