#pragma once
// The activity log: time-stamped lines in the log list, and while a run is in
// progress the same lines in the mirror file "~log.tmp" beside the program,
// which "Lagre logg..." copies.

#include <QString>

#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace parcelock {

class LogList;

// "[hh:mm:ss] " on the 24-hour clock.
std::string FormatLogStamp(const std::tm& localTime);

class ActivityLog {
public:
    // The list holds this many log lines before the banner replaces the oldest.
    static constexpr int kListCapacity = 1024;

    explicit ActivityLog(LogList* list) : m_list(list) {}

    // Fixes the mirror file's path in appDirectory and deletes a mirror file
    // that an earlier start left there.
    void PrepareActivityLog(const QString& appDirectory);
    // Empties the list and starts an empty mirror file.
    void BeginRunLog();
    void LogMessage(const QString& text, bool stamped = true);
    // Puts the caret on the last line and closes the mirror file.
    void EndRunLog();

    const QString& logFile() const { return m_strLogFile; }
    bool logFileOpen() const { return m_bLogFileOpen; }

    // The clock the stamps read; the system's by default.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    LogList* m_list;
    QString m_strLogFile;
    std::ofstream m_fileLog;
    bool m_bLogFileOpen = false;
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
};

} // namespace parcelock
