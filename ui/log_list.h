#pragma once
// The log list: lines in the order added, no selection, a fixed horizontal
// scroll extent, and tab characters expanded at a fixed distance.

#include <QListWidget>

namespace parcelock {

class LogList : public QListWidget {
    Q_OBJECT

public:
    explicit LogList(QWidget* parent = nullptr);

    // The width in pixels that the horizontal scroll bar covers, however wide the
    // lines are; the bar then stays visible. 0 means the lines' own width.
    void setHorizontalExtent(int pixels);
    int horizontalExtent() const { return m_horizontalExtent; }

    // Tab characters expand to multiples of this distance, in pixels.
    void setTabStopDistance(int pixels);
    int tabStopDistance() const { return m_tabStopDistance; }

protected:
    void updateGeometries() override;

private:
    int m_horizontalExtent = 0;
    int m_tabStopDistance = 0;
};

} // namespace parcelock
