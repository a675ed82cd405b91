#include "ui/log_list.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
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
        opt.text.clear();
        QStyle* style = m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, m_list);

        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, m_list);
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        textOption.setWrapMode(QTextOption::NoWrap);
        if (m_list->tabStopDistance() > 0)
            textOption.setTabStopDistance(m_list->tabStopDistance());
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
    setItemDelegate(new TabbedTextDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    // One line per entry, as in a list box; it also keeps adding lines cheap when
    // the list is long.
    setUniformItemSizes(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
}

void LogList::setHorizontalExtent(int pixels)
{
    m_horizontalExtent = std::max(0, pixels);
    // A bar that came and went with the range would make the list lay itself out
    // again and again: the empty list resets the range that the extent sets.
    setHorizontalScrollBarPolicy(m_horizontalExtent > 0 ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    updateGeometries();
}

void LogList::setTabStopDistance(int pixels)
{
    m_tabStopDistance = std::max(0, pixels);
    viewport()->update();
}

void LogList::updateGeometries()
{
    QListWidget::updateGeometries();
    if (m_horizontalExtent > 0) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setRange(0, std::max(0, m_horizontalExtent - viewport()->width()));
        bar->setPageStep(viewport()->width());
    }
}

} // namespace parcelock
