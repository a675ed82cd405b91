#pragma once
// The activity log: time-stamped lines in the log list, and while a run is in
// progress the same lines in the mirror file "~log.tmp" in the log folder,
// which "Lagre logg..." copies. Control characters in a line are shown as
// \xNN (line feeds and tabs, the log's own layout, excepted), in the list and
// the file alike; a caller escapes the line feeds of a path itself.

#include "base/unique_fd.h"

#include <QString>

#include <ctime>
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

    // Fixes the mirror file's path in logFolder and deletes a mirror file
    // that an earlier start left there. An empty logFolder: no mirror file.
    void PrepareActivityLog(const QString& logFolder);
    // Empties the list and starts an empty mirror file. Whatever stands under
    // the mirror's name is removed first, and the new file is made afresh
    // (mode 0600), so a link planted there is never written through.
    void BeginRunLog();
    // Adds a stamped line; control characters in text show as escapes.
    void LogMessage(const QString& text, bool stamped = true);
    // The same for text whose escapes are made already (a failure's message,
    // which keeps its final line break): escaping again would double them.
    void LogPrintable(const QString& text);
    // Puts the caret on the last line and closes the mirror file.
    void EndRunLog();

    const QString& logFile() const { return m_logFile; }
    bool logFileOpen() const { return m_logFileOpen; }

    // The clock the stamps read; the system's by default.
    void SetClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }

private:
    void AddLine(const std::string& printable, bool stamped);

    LogList* m_list;
    QString m_logFile;
    UniqueFd m_fileLog;
    bool m_logFileOpen = false;
    std::function<std::time_t()> m_clock = [] { return std::time(nullptr); };
};

} // namespace parcelock
