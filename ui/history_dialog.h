#pragma once
// "Vis historikk...": a table of the latest runs of both programs from the
// history file, newest first. Lines can be copied as the file holds them, and
// the history's folder opened in the desktop's file manager.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QLabel;
class QTableWidget;

namespace parcelock {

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

    // Shows the history kept in folder.
    explicit HistoryDialog(QString folder, QWidget* parent = nullptr);

    QTableWidget* Table() const { return m_table; }
    // The selected rows' lines as the file holds them, in the table's order,
    // each ending in a line feed.
    QString SelectedLines() const;
    // Puts SelectedLines on the clipboard (Ctrl+C, "Kopier").
    void CopySelection();
    // "Åpne mappen".
    void OpenFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void Fill();

    QString m_folder;
    QStringList m_lines; // one per row
    QTableWidget* m_table = nullptr;
    QLabel* m_summary = nullptr;
};

} // namespace parcelock
