#pragma once
// The log list: entries in the order added, each shown on one line (a line
// break inside shows as a blank) with its whole text as a tooltip; a
// horizontal scroll bar that reaches the end of the widest entry, shown only
// while there is something to scroll to; tab characters expanded at a fixed
// distance; selected entries copied with Ctrl+C or "Kopier".

#include <QListWidget>

#include <set>

class QAction;
class QContextMenuEvent;
class QKeyEvent;

namespace parcelock {

class LogList : public QListWidget {
    Q_OBJECT

public:
    // The entry's text as logged, line breaks included.
    static constexpr int kFullTextRole = Qt::UserRole + 1;

    explicit LogList(QWidget* parent = nullptr);
    ~LogList() override;

    // Adds an entry at the end, or inserts it before `row`.
    void addEntry(const QString& text);
    void insertEntry(int row, const QString& text);
    // The text as logged; the list shows OneLine of it.
    QString fullText(int row) const;

    // The least width in pixels that the horizontal scroll bar covers; it grows
    // to the widest entry. 0 (the default): the entries' own width alone. The
    // bar shows while this width is more than the list's.
    void setHorizontalExtent(int pixels);
    int horizontalExtent() const { return m_horizontalExtent; }
    // The width the horizontal scroll bar covers now.
    int effectiveHorizontalExtent() const;

    // Tab characters expand to multiples of this distance, in pixels.
    void setTabStopDistance(int pixels);
    int tabStopDistance() const { return m_tabStopDistance; }

    // The selected entries' shown texts, one per line, top to bottom.
    QString selectedText() const;
    // Puts selectedText() on the clipboard; nothing when nothing is selected.
    void copySelection();
    QAction* copyAction() const { return m_copyAction; }

    // A line break (CR LF, LF or a lone CR) becomes one blank.
    static QString OneLine(const QString& text);

protected:
    void updateGeometries() override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QListWidgetItem* makeItem(const QString& text) const;
    int shownWidth(const QString& shown) const;
    void remeasure();
    void onRowsInserted(const QModelIndex& parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
    void onModelReset();

    int m_horizontalExtent = 0;
    int m_tabStopDistance = 0;
    std::multiset<int> m_entryWidths; // of the shown texts, for the widest
    QAction* m_copyAction = nullptr;
};

} // namespace parcelock
