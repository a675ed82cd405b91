/*
 * Shows log entries on one line each and keeps the horizontal scroll bar in step with the widest
 * of them. Each entry carries two texts: the one-line form, which is painted, measured and copied,
 * and the logged form for the tooltip and `fullText`. The model's signals keep a sorted set of
 * pixel widths, one per row, and `updateGeometries` sets the bar from its largest value. Painting
 * and measuring both read the list's tab stop distance, so a new distance needs a fresh measure as
 * well as a repaint.
 */
#include "log_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextOption>

#include <algorithm>

namespace parcelock {
namespace {

// Draws an entry's text itself so that its tab characters stop where the list says.
class TabbedTextDelegate final : public QStyledItemDelegate {
public:
    explicit TabbedTextDelegate(LogList* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // With the text taken out, the style paints the background and selection only; otherwise
        // the text would appear twice, once with the wrong tab stops.
        opt.text.clear();
        QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_list);

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_list);
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        textOption.setWrapMode(QTextOption::NoWrap);
        // At 0 the option keeps Qt's default distance.
        if (m_list->tabStopDistance() > 0) {
            textOption.setTabStopDistance(m_list->tabStopDistance());
        }
        // The view goes on to use this painter for other entries, so pen and font must be put
        // back.
        painter->save();
        painter->setPen(opt.palette.color(QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(QRectF(textRect), text, textOption);
        painter->restore();
    }

private:
    LogList* m_list;
};

} // namespace

LogList::LogList(QWidget* parent) : QListWidget(parent)
{
    // A view does not own its delegate; the list as parent deletes it.
    setItemDelegate(new TabbedTextDelegate(this));
    // Selection serves copying only.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // One line per entry, as in a list box; it also keeps adding lines cheap when
    // the list is long.
    setUniformItemSizes(true);
    // `updateGeometries` gives the bar's range and page step in pixels, so its value must count
    // pixels too.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // until an entry is wider
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);

    m_copyAction = new QAction(tr("&Kopier"), this);
    m_copyAction->setShortcut(QKeySequence::Copy); // shown in the menu; keyPressEvent acts
    m_copyAction->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copyAction, &QAction::triggered, this, &LogList::copySelection);

    connect(model(), &QAbstractItemModel::rowsInserted, this, &LogList::onRowsInserted);
    // Connected before the removal, not after it, because the entries' texts are still needed to
    // find their widths. The geometry follows on `rowsRemoved`, when those widths are gone.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &LogList::onRowsAboutToBeRemoved);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &LogList::updateGeometries);
    // `clear()` resets the model without signals for single rows.
    connect(model(), &QAbstractItemModel::modelReset, this, &LogList::onModelReset);
}

LogList::~LogList()
{
    // The model, a child, outlives the members that its signals reach.
    disconnect(model(), nullptr, this, nullptr);
}

QString LogList::OneLine(const QString& text)
{
    QString line;
    line.reserve(text.size());
    // "a\r\nb\rc" becomes "a b c": the pair counts as one break. "\n\r" is two breaks and gives
    // two blanks.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
                ++i;
            }
            line += u' ';
        } else {
            line += c;
        }
    }
    return line;
}

// The item has no list yet; the caller must insert it, which hands over ownership.
QListWidgetItem* LogList::makeItem(const QString& text) const
{
    auto* item = new QListWidgetItem(OneLine(text));
    item->setData(kFullTextRole, text);
    // A tooltip that looks like markup would be read as markup.
    item->setToolTip(Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre)
                                               : text);
    return item;
}

void LogList::addEntry(const QString& text)
{
    addItem(makeItem(text));
}

void LogList::insertEntry(int row, const QString& text)
{
    insertItem(row, makeItem(text));
}

// A row that does not exist gives an empty string, just as an empty entry does.
QString LogList::fullText(int row) const
{
    const QListWidgetItem* entry = item(row);
    return entry != nullptr ? entry->data(kFullTextRole).toString() : QString();
}

QString LogList::selectedText() const
{
    QStringList lines;
    // Walks the rows because `selectedItems()` promises no order. Taking the shown text keeps an
    // entry with line breaks to one line of the copy.
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected()) {
            lines << item(row)->text();
        }
    }
    return lines.join(u'\n');
}

void LogList::copySelection()
{
    if (!selectedItems().isEmpty()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

void LogList::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, which would copy the current entry alone. The key is consumed
    // even with nothing selected, so the clipboard then stays as it was.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void LogList::contextMenuEvent(QContextMenuEvent* event)
{
    // The action belongs to the list and outlives this menu, so its state is set afresh at each
    // opening.
    m_copyAction->setEnabled(!selectedItems().isEmpty());
    QMenu menu(this);
    menu.addAction(m_copyAction);
    event->accept();
    menu.exec(event->globalPos());
}

// A text 100 pixels wide with a style margin of 2 gives a margin of 3 and a width of 100 + 6 + 1 =
// 107.
int LogList::shownWidth(const QString& shown) const
{
    // The delegate draws the text inside the item's margins.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics()
               .size(Qt::TextSingleLine | Qt::TextExpandTabs, shown, m_tabStopDistance)
               .width() +
           2 * margin + 1;
}

void LogList::remeasure()
{
    m_entryWidths.clear();
    for (int row = 0; row < count(); ++row) {
        m_entryWidths.insert(shownWidth(item(row)->text()));
    }
    updateGeometries();
}

void LogList::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        // Equal widths are kept once per row, so that removing one such row leaves the others
        // counted.
        m_entryWidths.insert(shownWidth(item(row)->text()));
    }
    updateGeometries();
}

void LogList::onRowsAboutToBeRemoved(const QModelIndex& parent, int first, int last)
{
    if (parent.isValid()) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        // Erases through the iterator to drop a single copy: of 80, 120 and 120, removing one wide
        // row leaves 80 and 120. Erasing by value would drop both. The width is measured again
        // here, so it matches only while text, font and tab distance are as they were when it was
        // stored.
        const auto it = m_entryWidths.find(shownWidth(item(row)->text()));
        if (it != m_entryWidths.end()) {
            m_entryWidths.erase(it);
        }
    }
}

void LogList::onModelReset()
{
    m_entryWidths.clear();
    updateGeometries();
}

int LogList::effectiveHorizontalExtent() const
{
    // The set is sorted, so its last value is the widest. Widths 120 and 450 with a set extent of
    // 300 give 450; with 500 they give 500.
    const int widest = m_entryWidths.empty() ? 0 : *m_entryWidths.rbegin();
    return std::max(m_horizontalExtent, widest);
}

void LogList::setHorizontalExtent(int pixels)
{
    m_horizontalExtent = std::max(0, pixels);
    updateGeometries();
}

void LogList::setTabStopDistance(int pixels)
{
    // Must be stored before `remeasure`, which reads it for every row. Negative distances count as
    // 0.
    m_tabStopDistance = std::max(0, pixels);
    remeasure();
    viewport()->update();
}

void LogList::updateGeometries()
{
    // Goes first, since the base class sets the same bar and would overwrite the values below.
    QListWidget::updateGeometries();
    // The list's own measure takes the first entry's width for all of them.
    const int extent = effectiveHorizontalExtent();
    const int room = viewport()->width();
    QScrollBar* bar = horizontalScrollBar();
    // An extent of 450 in a viewport of 300 gives a range of 0 to 150 and shows the bar; an extent
    // of exactly 300 gives 0 to 0 and hides it.
    bar->setRange(0, std::max(0, extent - room));
    bar->setPageStep(room);
    // A bar only where there is something to scroll to. Whether it shows
    // changes the list's height, never its width, so this settles at once.
    const Qt::ScrollBarPolicy policy =
        extent > room ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // A policy change lays the view out again and can lead back here; the comparison ends that on
    // the next pass.
    if (horizontalScrollBarPolicy() != policy) {
        setHorizontalScrollBarPolicy(policy);
    }
}

} // namespace parcelock
