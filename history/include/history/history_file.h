#pragma once
// The history of runs, "Parcelock-historikk.tsv" in the folder of the log
// mirror: one header line, then one line per run (see run_record.h), appended
// by both programs. Standard library only.
//
// A writer holds an exclusive flock on the file for the whole append, so lines
// of two programs never interleave, and a rotation never loses a line: the
// file past the size bound is renamed to ".1" (replacing an older one) and a
// new one started, and a writer that waited on the renamed file opens the
// new one. A writer waits a few seconds at most for another's lock. The file
// is opened without following a link and used only when it is a regular file.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "history/run_record.h"
#include "settings/settings_location.h"

namespace parcelock {

inline constexpr char kHistoryFileName[] = "Parcelock-historikk.tsv";
inline constexpr char kHistoryOldSuffix[] = ".1";
inline constexpr std::int64_t kHistoryRotateBytes = std::int64_t{10} << 20;

// How long an append waits for another writer's lock before it gives up.
inline constexpr std::chrono::milliseconds kHistoryLockWait{3000};

// Appends one line (ending in its line feed) to the history in folder with a
// single write; a new file gets the header line in the same write. A line
// that would take the file past rotateBytes first moves the file to ".1".
// On false, problem names the file and the reason (English), and the file
// holds no part of the line; a lock still held by another writer after
// lockWait is such a reason. Shares no state with other calls: any thread
// may call it, a worker thread included.
bool AppendHistoryLine(const std::string& folder, const std::string& line, std::string& problem,
                       std::int64_t rotateBytes = kHistoryRotateBytes,
                       std::chrono::milliseconds lockWait = kHistoryLockWait);

// The latest count lines of the history in folder, newest first, without
// header or line feeds: from the file, then from its ".1" when more are
// wanted. A missing or unusable file gives none.
std::vector<std::string> ReadLatestHistoryLines(const std::string& folder, std::size_t count);

// Where a program records its runs, as its settings say.
struct HistoryPlace {
    std::string folder;
    bool enabled = true;     // false: "History=0" in section System
    bool makeFolder = false; // a per-user folder, made (0700) when first needed
    // The syslog socket that also hears of every run; empty: "Journal=0".
    std::string journalSocket;
};

// The folder of the log mirror, and the settings of that location.
HistoryPlace HistoryPlaceAt(const SettingsLocation& location);

// Sends record to the system journal of place (never waiting, never failing),
// then appends it to the history of place; true when written or switched off.
// Waits at most lockWait for the lock; on false, problem says why the line
// could not be written (the run's own result stands). Safe on a worker thread:
// it reads no settings (place holds them) and shares no state.
bool RecordRun(const HistoryPlace& place, const RunRecord& record, std::string& problem,
               std::chrono::milliseconds lockWait = kHistoryLockWait);

} // namespace parcelock
