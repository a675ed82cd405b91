#pragma once
// The history viewer's words for one run of the history file: what its
// columns show, what a search finds it by, and the details it shows on
// request.

#include <QColor>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace parcelock {

enum class HistoryColumn { Time, Result, File, Recipient, Size, Reason, Count };

struct HistoryRow {
    QString texts[static_cast<int>(HistoryColumn::Count)];
    QColor resultColour; // the result's word stands in it
    QString fileToolTip; // the source and the target in full
    QString details;     // every field of the line, one per line, to read and copy
    QString searchText;  // what a search looks in, in lower case
};

// The run of a history line's fields (SplitHistoryLine's), as the viewer shows it.
HistoryRow MakeHistoryRow(const std::vector<std::string>& fields);

// The columns' headers.
QStringList HistoryHeaders();

// "2026-12-15T23:42:10+01:00" as "15.12.2026 23:42", the time as it was where
// the run was recorded; any other text as it is.
QString ShownHistoryTime(const QString& iso);
// A size in bytes as "999 byte", "244,1 kB", "1,5 MB" or "2,3 GB" (powers of
// 1000, a decimal comma); empty for an unknown size.
QString ShownHistorySize(const QString& bytes);
// "ok", "feil", "avbrutt" in words: "Kryptert", "Mislyktes", "Avbrutt".
QString ShownHistoryResult(const QString& word);

// Whether a row's file name, recipient or date holds every word of `query`,
// in any letter case.
bool HistoryRowMatches(const HistoryRow& row, const QString& query);

} // namespace parcelock
