#pragma once
// "Vis historikk...": the latest runs of both programs from the history file,
// newest first, as a clerk reads them: when, whether the file went, which
// file, to whom, how large, and why not. A search narrows the rows as one
// types; a double-click or Enter shows every field of a run, to read and copy.
// Lines can be copied as the file holds them, and the history's folder opened
// in the desktop's file manager. The viewer opens wide enough for its columns,
// and keeps the size the user gives it.

#include "history_rows.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

namespace parcelock {

class Profile;

// Opens a folder in the desktop's file manager; true when it was handed on.
using FolderOpener = std::function<bool(const QUrl& folder)>;
// Routes "Åpne mappen" to opener (empty: QDesktopServices::openUrl), so that a
// test launches nothing. Returns the opener installed before.
FolderOpener InstallFolderOpener(FolderOpener opener);

// The context menu's item, with its shortcut after a tab.
QString HistoryMenuText();
QKeySequence HistoryShortcut();

class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr std::size_t kMaxRows = 500;

    // Shows the history kept in folder. `profile`: where the viewer's size is
    // kept; none: it is not kept.
    explicit HistoryDialog(QString folder, QWidget* parent = nullptr,
                           const Profile* profile = nullptr);

    QTableWidget* Table() const { return m_table; }
    QLineEdit* SearchField() const { return m_search; }
    // The selected rows' lines as the file holds them, in the table's order,
    // each ending in a line feed; rows the search hides are left out.
    QString SelectedLines() const;
    // Puts SelectedLines on the clipboard (Ctrl+C, "Kopier").
    void CopySelection() const;
    // "Åpne mappen".
    void OpenFolder();
    // Shows only the rows that match `query` (see HistoryRowMatches).
    void Filter(const QString& query);
    // Every field of the run in `row`, in a box of its own.
    void ShowDetails(int row);
    // Enter in the search: the first row it shows becomes the current one.
    void GoToFirstShownRow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateTable();
    void Fill();
    void FillRow(int row, const HistoryRow& shown);
    // As wide as the columns need, as tall as a screenful of rows would be.
    void SizeToColumns();
    void ShowTableMenu(const QPoint& at);

    QString m_folder;
    QStringList m_lines; // one per row
    std::vector<HistoryRow> m_rows;
    QTableWidget* m_table = nullptr;
    QLabel* m_summary = nullptr;
    QLineEdit* m_search = nullptr;
};

} // namespace parcelock
