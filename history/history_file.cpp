#include "history/history_file.h"
#include "history/system_journal.h"

#include "base/file_io.h"
#include "base/unique_fd.h"
#include "settings/private_folder.h"
#include "base/file_trust.h"
#include "settings/profile.h"
#include "settings/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock {
namespace {

// Reading stops this far from the end: a file the size bound kept small is
// read whole, and one that grew past it costs no more than this.
constexpr std::int64_t kReadLimit = 4 * kHistoryRotateBytes;
// Rotations by other writers between one open and its lock; far more than any
// real contention needs, it only keeps a pathological folder from looping.
constexpr int kMaxOpenAttempts = 64;

std::string HistoryPath(const std::string& folder)
{
    return folder + "/" + kHistoryFileName;
}

std::string Problem(const std::string& path, int error)
{
    if (error == ELOOP) {
        return path + ": a symbolic link, which is not followed";
    }
    return path + ": " + SystemText(error);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct LockDeadline {
    std::chrono::steady_clock::time_point end;
    std::chrono::milliseconds wait; // for the message
};

std::string WaitText(std::chrono::milliseconds wait)
{
    const auto count = wait.count();
    return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// Takes the lock on fd, trying again after a pause that grows from 1 to 20 ms
// until the deadline: another program that holds it (or hangs while it does)
// never holds up the run, and a writer that merely waits for the next line's
// turn gets it soon.
bool TakeLock(int fd, const LockDeadline& deadline, const std::string& path, std::string& problem)
{
    std::chrono::milliseconds pause{1};
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            problem = Problem(path, errno);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline.end) {
            problem = path + ": still locked by another program after " + WaitText(deadline.wait) +
                      "; the line could not be written";
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Opens the history file for appending, locked, and gives its state under the
// lock. Anything but a regular file is refused before it is opened, and again
// through the open descriptor in case it was swapped meanwhile.
UniqueFd OpenLocked(const std::string& path, const LockDeadline& deadline, struct stat& status,
                    std::string& problem)
{
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            problem = S_ISLNK(named.st_mode) ? Problem(path, ELOOP) : path + ": not a regular file";
            return {};
        }
        UniqueFd fd(::open(
            path.c_str(),
            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        if (!fd || ::fstat(fd.get(), &status) != 0) {
            problem = Problem(path, errno);
            return {};
        }
        if (!S_ISREG(status.st_mode)) {
            problem = path + ": not a regular file";
            return {};
        }
        // A history that another user put there or may change is not ours to
        // add to: its lines could be made to say anything.
        if (const std::string why = TrustProblem(status, Keeper::User); !why.empty()) {
            problem = path;
            problem.append(": ").append(why);
            return {};
        }
        if (!TakeLock(fd.get(), deadline, path, problem)) {
            return {};
        }
        // The writer that held the lock may have moved this file to ".1".
        if (::lstat(path.c_str(), &named) == 0 && SameFile(named, status) &&
            ::fstat(fd.get(), &status) == 0) {
            return fd;
        }
    }
    problem = path + ": replaced again and again while it was opened";
    return {};
}

// Writes text with one write(); a short write is taken back, so the file never
// ends in part of a line.
bool WriteWhole(int fd, const std::string& text, off_t sizeBefore, int& error)
{
    ssize_t put = 0;
    do {
        put = ::write(fd, text.data(), text.size());
    } while (put < 0 && errno == EINTR);
    if (put == static_cast<ssize_t>(text.size())) {
        return true;
    }
    error = put < 0 ? errno : ENOSPC;
    if (::ftruncate(fd, sizeBefore) != 0) {
        error = errno; // the line's start stays; a reader shows it as it is
    }
    return false;
}

// The file's bytes, at most kReadLimit of them from its end; fromStart tells
// whether they begin at its start. Anything but a regular file reads as empty.
std::string ReadTail(const std::string& path, bool& fromStart)
{
    fromStart = true;
    const UniqueFd fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    off_t offset = 0;
    if (status.st_size > kReadLimit) {
        offset = static_cast<off_t>(status.st_size - kReadLimit);
        fromStart = false;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::pread(fd.get(), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || static_cast<std::int64_t>(content.size()) >= kReadLimit) {
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

// Adds the file's last lines, newest first, until lines holds count.
void TakeLatestLines(const std::string& path, std::size_t count, std::vector<std::string>& lines)
{
    bool fromStart = true;
    const std::string content = ReadTail(path, fromStart);
    std::size_t end = content.size();
    if (end > 0 && content[end - 1] == '\n') {
        --end;
    }
    while (end > 0 && lines.size() < count) {
        const std::size_t newline = content.rfind('\n', end - 1);
        const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
        if (start == 0 && !fromStart) {
            return; // the cut-off rest of a line
        }
        std::string line = content.substr(start, end - start);
        if (start == 0 && IsHistoryHeaderLine(line)) {
            return;
        }
        lines.push_back(std::move(line));
        if (start == 0) {
            return;
        }
        end = start - 1;
    }
}

} // namespace

bool AppendHistoryLine(const std::string& folder, const std::string& line, std::string& problem,
                       std::int64_t rotateBytes, std::chrono::milliseconds lockWait)
{
    const std::string path = HistoryPath(folder);
    const std::string header = HistoryHeaderLine();
    const LockDeadline deadline{std::chrono::steady_clock::now() + lockWait, lockWait};
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        struct stat status {};
        UniqueFd fd = OpenLocked(path, deadline, status, problem);
        if (!fd) {
            return false;
        }
        const auto size = static_cast<std::int64_t>(status.st_size);
        const bool holdsRuns = size > static_cast<std::int64_t>(header.size());
        if (holdsRuns && size + static_cast<std::int64_t>(line.size()) > rotateBytes &&
            ::rename(path.c_str(), (path + kHistoryOldSuffix).c_str()) == 0) {
            continue; // the lock on the moved file is let go; start the new one
        }
        // A rename that fails (a folder under the old name) leaves the file
        // growing rather than losing the run.
        const std::string text = size == 0 ? header + line : line;
        int error = 0;
        if (!WriteWhole(fd.get(), text, status.st_size, error)) {
            problem = Problem(path, error);
            return false;
        }
        if (!fd.Close()) {
            problem = Problem(path, errno);
            return false;
        }
        return true;
    }
    problem = path + ": replaced again and again while it was written";
    return false;
}

std::vector<std::string> ReadLatestHistoryLines(const std::string& folder, std::size_t count)
{
    const std::string path = HistoryPath(folder);
    std::vector<std::string> lines;
    TakeLatestLines(path, count, lines);
    if (lines.size() < count) {
        TakeLatestLines(path + kHistoryOldSuffix, count, lines);
    }
    return lines;
}

HistoryPlace HistoryPlaceAt(const SettingsLocation& location)
{
    HistoryPlace place;
    place.folder = location.logFolder;
    place.makeFolder = location.perUser;
    const Profile profile = ProfileAt(location);
    const UserSettings settings = SettingsStore(profile).Load();
    place.enabled = settings.history;
    if (settings.journal) {
        place.journalSocket = test_point::systemLogSocket;
    }
    return place;
}

bool RecordRun(const HistoryPlace& place, const RunRecord& record, std::string& problem,
               std::chrono::milliseconds lockWait)
{
    if (!place.journalSocket.empty()) {
        SendToJournal(record, place.journalSocket);
    }
    if (!place.enabled) {
        return true;
    }
    if (place.makeFolder && !MakePrivateFolders(place.folder)) {
        problem = Problem(place.folder, errno);
        return false;
    }
    return AppendHistoryLine(place.folder, FormatHistoryLine(record), problem, kHistoryRotateBytes,
                             lockWait);
}

} // namespace parcelock
