// The history file: header and appends, reading the latest lines back,
// rotation past the size bound, links and other files at its name, writers
// in two processes or threads at once, a lock held too long, a full file
// system, and History=0.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "history/history_file.h"
#include "settings/profile.h"
#include "tests/settings/settings_test_util.h"
#include "tests/support/test_support.h"

namespace parcelock {
namespace {

using test::ReadFile;
using test::ReadIfPresent;
using test::SmallTmpfs;
using test::TempDir;
using test::WriteFile;

std::string Line(const std::string& text)
{
    return text + '\n';
}

// The lines of a file, without their line feeds; the last must end in one.
std::vector<std::string> LinesOf(const std::string& content)
{
    EXPECT_TRUE(content.empty() || content.back() == '\n');
    std::vector<std::string> lines;
    std::istringstream stream(content);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

class HistoryFileTest : public testing::Test {
protected:
    std::string Path() const { return m_dir / kHistoryFileName; }
    std::string OldPath() const { return Path() + kHistoryOldSuffix; }
    std::string Folder() const { return m_dir.path().string(); }

    bool Append(const std::string& text, std::int64_t rotateBytes = kHistoryRotateBytes)
    {
        m_problem.clear();
        return AppendHistoryLine(Folder(), Line(text), m_problem, rotateBytes);
    }

    TempDir m_dir;
    std::string m_problem;
};

TEST_F(HistoryFileTest, NewFileStartsWithTheHeaderAndLinesFollowInOrder)
{
    ASSERT_TRUE(Append("first")) << m_problem;
    ASSERT_TRUE(Append("second")) << m_problem;
    ASSERT_TRUE(Append("third")) << m_problem;
    EXPECT_EQ(ReadFile(Path()), HistoryHeaderLine() + "first\nsecond\nthird\n");
    struct stat status {};
    ASSERT_EQ(::stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 500),
              (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 2), (std::vector<std::string>{"third", "second"}));
}

// A file begun by an earlier version keeps its header, shorter than today's;
// its header is still no run, and its lines and the new ones read alike, a
// column an old line lacks reading as empty.
TEST_F(HistoryFileTest, AFileOfAnEarlierVersionKeepsItsHeaderAndReads)
{
    const struct {
        const char* name;
        std::size_t columns; // of the earlier header
    } cases[] = {
        {"before the fingerprint", history_column::kMessage + 1},
        {"before the key transport", history_column::kFingerprint + 1},
        {"before the reason", history_column::kRecipients + 1},
    };
    const std::vector<std::string>& names = HistoryColumnNames();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string header;
        std::string old;
        for (std::size_t i = 0; i < c.columns; ++i) {
            header += (i == 0 ? "" : "\t") + names[i];
            old += (i == 0 ? "" : "\t") + std::string(i == history_column::kResult ? "feil" : "o");
        }
        WriteFile(Path(), Line(header) + Line(old));
        RunRecord record;
        record.time = "2026-12-18T09:00:00+01:00";
        record.result = RunResult::Cancelled;
        record.reason = "Krypteringen ble avbrutt. Målfilen er som den var.";
        ASSERT_TRUE(AppendHistoryLine(Folder(), FormatHistoryLine(record), m_problem)) << m_problem;

        EXPECT_EQ(LinesOf(ReadFile(Path())).front(), header) << "the header stays";
        const std::vector<std::string> lines = ReadLatestHistoryLines(Folder(), 10);
        ASSERT_EQ(lines.size(), 2u) << "the header is no run";
        EXPECT_EQ(SplitHistoryLine(lines[0])[history_column::kReason], record.reason);
        const std::vector<std::string> earlier = SplitHistoryLine(lines[1]);
        ASSERT_EQ(earlier.size(), c.columns);
        EXPECT_EQ(earlier[history_column::kResult], "feil");
    }
    // A first line that only looks like a header is a run.
    WriteFile(Path(), Line("tid\tresultat\tsomething else") + Line("run"));
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 10).size(), 2u);
}

TEST_F(HistoryFileTest, ReadingTakesTheOldFileWhenTheNewOneHoldsTooFew)
{
    WriteFile(OldPath(), HistoryHeaderLine() + "old 1\nold 2\nold 3\n");
    WriteFile(Path(), HistoryHeaderLine() + "new 1\nnew 2\n");
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 4),
              (std::vector<std::string>{"new 2", "new 1", "old 3", "old 2"}));
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 500).size(), 5u);
    // A last line without its line feed (a crash while writing) still shows.
    WriteFile(Path(), HistoryHeaderLine() + "new 1\ncut");
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 2), (std::vector<std::string>{"cut", "new 1"}));
    // Nothing at all.
    TempDir empty;
    EXPECT_TRUE(ReadLatestHistoryLines(empty.path().string(), 500).empty());
}

TEST_F(HistoryFileTest, RotatesBeforeALineWouldPassTheBound)
{
    const std::string header = HistoryHeaderLine();
    const std::string line(99, 'x'); // 100 bytes with its line feed
    const auto bound = static_cast<std::int64_t>(header.size() + 300);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Append(line, bound)) << m_problem;
    }
    EXPECT_EQ(ReadFile(Path()).size(), static_cast<std::size_t>(bound)); // exactly full
    EXPECT_FALSE(ReadIfPresent(OldPath()));

    ASSERT_TRUE(Append("fourth", bound)) << m_problem;
    EXPECT_EQ(ReadFile(OldPath()), header + Line(line) + Line(line) + Line(line));
    EXPECT_EQ(ReadFile(Path()), header + "fourth\n");

    // The next rotation replaces the older ".1".
    const std::string filler(300 - 7 - 1, 'y'); // fills the new file exactly
    ASSERT_TRUE(Append(filler, bound)) << m_problem;
    EXPECT_EQ(ReadFile(Path()), header + "fourth\n" + Line(filler)); // full, not moved
    ASSERT_TRUE(Append("sixth", bound)) << m_problem;
    EXPECT_EQ(ReadFile(OldPath()), header + "fourth\n" + Line(filler));
    EXPECT_EQ(ReadFile(Path()), header + "sixth\n");
    EXPECT_EQ(ReadLatestHistoryLines(Folder(), 3),
              (std::vector<std::string>{"sixth", filler, "fourth"}));
}

TEST_F(HistoryFileTest, ALineLargerThanTheBoundStillGoesIntoAFreshFile)
{
    const std::string huge(500, 'h');
    ASSERT_TRUE(Append(huge, 200)) << m_problem;
    ASSERT_TRUE(Append("next", 200)) << m_problem;
    EXPECT_EQ(ReadFile(OldPath()), HistoryHeaderLine() + Line(huge));
    EXPECT_EQ(ReadFile(Path()), HistoryHeaderLine() + "next\n");
}

// The real bound: 10 MiB is allowed, one byte more moves the file.
TEST_F(HistoryFileTest, TenMebibytesIsTheRealBound)
{
    ASSERT_EQ(kHistoryRotateBytes, 10 * 1024 * 1024);
    const std::string line = Line("the next run");
    const std::string header = HistoryHeaderLine();
    const std::size_t fill = static_cast<std::size_t>(kHistoryRotateBytes) - header.size() -
                             line.size() - 1; // one byte for the filler's line feed
    WriteFile(Path(), header + std::string(fill, 'f') + "\n");
    ASSERT_TRUE(Append("the next run")) << m_problem;
    EXPECT_EQ(std::filesystem::file_size(Path()), static_cast<std::uintmax_t>(kHistoryRotateBytes));
    EXPECT_FALSE(ReadIfPresent(OldPath()));

    ASSERT_TRUE(Append("x")) << m_problem;
    EXPECT_EQ(std::filesystem::file_size(OldPath()),
              static_cast<std::uintmax_t>(kHistoryRotateBytes));
    EXPECT_EQ(ReadFile(Path()), header + "x\n");
}

// What stands at the history's name is never written through or into.
TEST_F(HistoryFileTest, RefusesLinksAndAnythingButARegularFile)
{
    const test::HangGuard guard("a FIFO at the history's name");
    const std::string elsewhere = m_dir / "elsewhere.txt";
    const struct {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    } cases[] = {
        {"link to a file",
         [&](const std::string& path) { ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0); },
         "symbolic link"},
        {"dangling link",
         [&](const std::string& path) {
             ASSERT_EQ(::symlink((m_dir / "nowhere.tsv").c_str(), path.c_str()), 0);
         },
         "symbolic link"},
        {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "not a regular file"},
        {"folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Path());
        WriteFile(elsewhere, "precious\n");
        c.make(Path());
        EXPECT_FALSE(Append("a run"));
        EXPECT_NE(m_problem.find(Path()), std::string::npos) << m_problem;
        EXPECT_NE(m_problem.find(c.reason), std::string::npos) << m_problem;
        EXPECT_EQ(ReadFile(elsewhere), "precious\n");
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir / "nowhere.tsv"));
}

TEST_F(HistoryFileTest, RefusesAHistoryThatAnotherUserCouldChange)
{
    const struct {
        const char* name;
        uid_t owner; // 0: leave it
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"writable by its group", 0, 0660, "writable by its group"},
        {"writable by others", 0, 0606, "writable by others"},
        {"another user's", 65534, 0600, "owned by another user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != 0 && ::geteuid() != 0) {
            continue; // only root can give a file away
        }
        std::filesystem::remove_all(Path());
        WriteFile(Path(), "planted\n");
        ASSERT_EQ(::chmod(Path().c_str(), c.mode), 0);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(Path().c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        }
        EXPECT_FALSE(Append("a run"));
        EXPECT_NE(m_problem.find(Path()), std::string::npos) << m_problem;
        EXPECT_NE(m_problem.find(c.reason), std::string::npos) << m_problem;
        EXPECT_EQ(ReadFile(Path()), "planted\n");
    }
    // One's own file, as the history makes it, takes the line.
    std::filesystem::remove_all(Path());
    EXPECT_TRUE(Append("a run")) << m_problem;
}

TEST_F(HistoryFileTest, AFullFileSystemLeavesNoPartOfTheLine)
{
    const std::string small = m_dir / "small";
    const SmallTmpfs mounted(small, "16k");
    if (!mounted) {
        GTEST_SKIP() << mounted.why();
    }

    std::string problem;
    ASSERT_TRUE(AppendHistoryLine(small, "first\n", problem)) << problem;
    const std::string before = ReadFile(small + "/" + kHistoryFileName);
    EXPECT_FALSE(AppendHistoryLine(small, std::string(64 << 10, 'z') + "\n", problem));
    EXPECT_NE(problem.find("No space left on device"), std::string::npos) << problem;
    EXPECT_EQ(ReadFile(small + "/" + kHistoryFileName), before);
}

// Runs one writer per child process; each appends lines naming itself and a
// running number, all children starting together.
void RunWriters(const std::string& folder, int writers, int linesEach, std::int64_t rotateBytes)
{
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(gate[1]);
            char byte = 0;
            while (::read(gate[0], &byte, 1) > 0) {
            }
            // Lines of differing length, each long enough to need care.
            int failures = 0;
            for (int i = 0; i < linesEach; ++i) {
                const std::string body(100 + (i * 37) % 900, static_cast<char>('a' + writer));
                const std::string line = "w" + std::to_string(writer) + "\t" + std::to_string(i) +
                                         "\t" + body + "\tend\n";
                std::string problem;
                failures += AppendHistoryLine(folder, line, problem, rotateBytes) ? 0 : 1;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }
}

// A whole line: the writer, its number, its body of one letter, "end".
bool IsWholeLine(const std::string& line, int& writer, int& number)
{
    const std::vector<std::string> fields = SplitHistoryLine(line);
    if (fields.size() != 4 || fields[0].size() != 2 || fields[0][0] != 'w' || fields[3] != "end") {
        return false;
    }
    writer = fields[0][1] - '0';
    number = std::stoi(fields[1]);
    const std::string& body = fields[2];
    return body.size() == static_cast<std::size_t>(100 + (number * 37) % 900) &&
           std::all_of(body.begin(), body.end(), [&](char c) { return c == 'a' + writer; });
}

TEST_F(HistoryFileTest, TwoProcessesAppendingAtOnceKeepEveryLineWhole)
{
    constexpr int kWriters = 2;
    constexpr int kLinesEach = 2000;
    RunWriters(Folder(), kWriters, kLinesEach, kHistoryRotateBytes);

    const std::vector<std::string> lines = LinesOf(ReadFile(Path()));
    ASSERT_EQ(lines.size(), 1u + kWriters * kLinesEach);
    EXPECT_EQ(Line(lines.front()), HistoryHeaderLine());
    std::map<int, int> next; // each writer's lines in its own order
    for (std::size_t i = 1; i < lines.size(); ++i) {
        int writer = -1;
        int number = -1;
        ASSERT_TRUE(IsWholeLine(lines[i], writer, number)) << "line " << i;
        EXPECT_EQ(number, next[writer]++) << "writer " << writer;
    }
    EXPECT_EQ(next[0], kLinesEach);
    EXPECT_EQ(next[1], kLinesEach);
}

// Rotations under way while the other writer waits: every file starts with
// the header and holds only whole lines, and none passes the bound.
TEST_F(HistoryFileTest, RotationWhileAnotherProcessWritesLosesNoLineInProgress)
{
    constexpr std::int64_t kBound = 64 * 1024;
    RunWriters(Folder(), 2, 1500, kBound);

    std::size_t kept = 0;
    for (const std::string& path : {Path(), OldPath()}) {
        SCOPED_TRACE(path);
        const std::string content = ReadFile(path);
        EXPECT_LE(static_cast<std::int64_t>(content.size()), kBound);
        const std::vector<std::string> lines = LinesOf(content);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(Line(lines.front()), HistoryHeaderLine());
        for (std::size_t i = 1; i < lines.size(); ++i) {
            int writer = -1;
            int number = -1;
            EXPECT_TRUE(IsWholeLine(lines[i], writer, number)) << "line " << i;
        }
        kept += lines.size() - 1;
    }
    // Both files together hold more than one file's worth of the last lines.
    EXPECT_GT(kept, 32u);
}

// Another writer that keeps the lock is waited for a few seconds at most: the
// line is then not written, and the file is as it was. One that lets go in
// time is waited for.
TEST_F(HistoryFileTest, ALockHeldByAnotherWriterIsWaitedForAtMostTheDeadline)
{
    using std::chrono::milliseconds;
    const struct {
        const char* name;
        milliseconds holdFor; // then the other writer lets go
        milliseconds lockWait;
        bool written;
    } cases[] = {
        {"let go in time", milliseconds(200), milliseconds(5000), true},
        {"held past the deadline", milliseconds(1500), milliseconds(300), false},
    };
    ASSERT_TRUE(Append("first")) << m_problem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = ReadFile(Path());
        // An open file of its own, as another program's would be.
        UniqueFd other(::open(Path().c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(other);
        ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
        std::thread lettingGo([&] {
            std::this_thread::sleep_for(c.holdFor);
            other.reset();
        });
        const auto start = std::chrono::steady_clock::now();
        std::string problem;
        const bool written =
            AppendHistoryLine(Folder(), Line("second"), problem, kHistoryRotateBytes, c.lockWait);
        const auto waited = std::chrono::steady_clock::now() - start;
        lettingGo.join();
        EXPECT_EQ(written, c.written) << problem;
        if (c.written) {
            EXPECT_EQ(ReadFile(Path()), before + "second\n");
        } else {
            EXPECT_EQ(ReadFile(Path()), before);
            EXPECT_GE(waited, c.lockWait);
            EXPECT_EQ(problem, Path() + ": still locked by another program after 300 ms; the "
                                        "line could not be written");
        }
    }
}

// A window appends from a worker thread: threads of one process keep every
// line whole as processes do.
TEST_F(HistoryFileTest, ThreadsAppendingAtOnceKeepEveryLineWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 300;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLinesEach; ++i) {
                std::string problem;
                const std::string body(100 + (i * 37) % 900, static_cast<char>('a' + t));
                if (!AppendHistoryLine(Folder(), Line("t" + std::to_string(t) + "\t" + body),
                                       problem)) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    std::map<char, int> counts;
    const std::vector<std::string> lines = LinesOf(ReadFile(Path()));
    ASSERT_EQ(lines.size(), 1u + kThreads * kLinesEach);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_GE(line.size(), 4u) << line;
        const char letter = static_cast<char>('a' + (line[1] - '0'));
        EXPECT_EQ(line.find_first_not_of(letter, 3), std::string::npos) << "a line mixed up";
        ++counts[letter];
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(counts[static_cast<char>('a' + t)], kLinesEach);
    }
}

TEST_F(HistoryFileTest, HistoryZeroInTheSettingsSwitchesItOff)
{
    const std::string settings = m_dir / "Parcelock.INI";
    SettingsLocation location;
    location.userFile = settings;
    location.logFolder = Folder();

    RunRecord record;
    record.time = "2025-12-12T14:03:27+01:00";
    record.program = kProgramWindow;
    record.source = "/data/x.dat";
    record.target = "/data/x.dat.encrypt";
    const struct {
        const char* settingsText;
        bool enabled;
    } cases[] = {
        {"", true},
        {"[System]\nHistory=1\n", true},
        {"[System]\nHistory=0\n", false},
        {"[system]\nhistory=0\n", false},
        {"[Other]\nHistory=0\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settingsText);
        std::filesystem::remove(Path());
        WriteFile(settings, c.settingsText);
        const HistoryPlace place = HistoryPlaceAt(location);
        EXPECT_EQ(place.enabled, c.enabled);
        EXPECT_EQ(place.folder, Folder());
        std::string problem;
        EXPECT_TRUE(RecordRun(place, record, problem)) << problem;
        EXPECT_EQ(ReadIfPresent(Path()).has_value(), c.enabled);
    }
    // An administrator's default switches it off too.
    const std::string defaults = m_dir / "defaults.INI";
    WriteFile(defaults, "[System]\nHistory=0\n");
    WriteFile(settings, "");
    location.defaultFiles = {defaults};
    EXPECT_FALSE(HistoryPlaceAt(location).enabled);
}

TEST_F(HistoryFileTest, APerUserFolderIsMadeOnTheFirstRecord)
{
    HistoryPlace place;
    place.folder = m_dir / "state/parcelock";
    place.makeFolder = true;
    RunRecord record;
    record.program = kProgramCommandLine;
    std::string problem;
    ASSERT_TRUE(RecordRun(place, record, problem)) << problem;
    struct stat status {};
    ASSERT_EQ(::stat(place.folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(ReadLatestHistoryLines(place.folder, 1).size(), 1u);
}

} // namespace
} // namespace parcelock
