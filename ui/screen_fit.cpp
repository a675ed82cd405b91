#include "screen_fit.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace parcelock {
namespace {

bool FrameKnown(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle != nullptr && !handle->frameMargins().isNull();
}

} // namespace

QMargins FrameMargins(const QWidget* window)
{
    // Before the window system knows them: a title bar and thin borders as
    // most window managers draw them.
    if (FrameKnown(window)) {
        return window->windowHandle()->frameMargins();
    }
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    return {border, title + border, border, border};
}

namespace {

// The largest client area whose frame fits into `available`.
QSize Room(const QMargins& frame, const QRect& available)
{
    return {std::max(1, available.width() - frame.left() - frame.right()),
            std::max(1, available.height() - frame.top() - frame.bottom())};
}

// A window the user cannot resize: the program alone changes its size.
bool IsFixedSize(const QWidget* window)
{
    return window->minimumSize() == window->maximumSize();
}

int Clamp(int start, int length, int areaStart, int areaLength)
{
    // Too long for the area: the start shows, as a title bar must.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// Fits `window` onto its screen. `place`: move it as well; before the window
// manager has placed and framed a window, its position means nothing yet.
void Fit(QWidget* window, bool place)
{
    const QScreen* screen = window->screen();
    if (screen == nullptr) {
        return;
    }
    const QMargins frame = FrameMargins(window);
    const QRect available = screen->availableGeometry();
    const QSize room = Room(frame, available);
    // Whatever the layout would like, the window may shrink to the screen; a
    // box of a fixed size keeps a fixed size.
    const QSize least = window->minimumSize();
    if (least.width() > room.width() || least.height() > room.height()) {
        const bool fixedSize = IsFixedSize(window);
        window->setMinimumSize(least.boundedTo(room));
        if (fixedSize) {
            window->setMaximumSize(window->minimumSize());
        }
    }
    // The client area's place: pos() would be the frame's.
    const QRect asked(window->geometry().topLeft(),
                      window->size().expandedTo(window->minimumSize()));
    if (place) {
        const QRect fitted = FitClientRect(asked, frame, available);
        if (fitted != window->geometry()) {
            window->setGeometry(fitted);
        }
    } else if (asked.size().boundedTo(room) != window->size()) {
        window->resize(asked.size().boundedTo(room));
    }
}

bool Placed(const QWidget* window)
{
    return FrameKnown(window) || window->testAttribute(Qt::WA_Moved);
}

// Fits its window when it is shown, again once the show has settled (a dialog
// centres itself over its owner, a box sizes itself to its text), and once
// more when the window manager has framed it; then it leaves the window to
// the user until the next show. A box of a fixed size is fitted again
// whenever it changes its size.
class ScreenKeeper final : public QObject {
public:
    ScreenKeeper(QWidget* window, std::function<void()> settled)
        : QObject(window), m_window(window), m_settled(std::move(settled))
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window) {
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
            m_done = false;
            m_settling = true;
            // Only a window given its place is moved before it has settled.
            Fit(m_window, m_window->testAttribute(Qt::WA_Moved));
            QMetaObject::invokeMethod(this, &ScreenKeeper::Settle, Qt::QueuedConnection);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (m_settling || !m_window->isVisible()) {
                break;
            }
            if (!m_done && FrameKnown(m_window)) {
                m_done = true; // the fit's own move comes back here
                Fit(m_window, true);
                Settled();
            } else if (event->type() == QEvent::Resize && IsFixedSize(m_window)) {
                Fit(m_window, Placed(m_window));
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Settle()
    {
        m_settling = false;
        if (!m_window->isVisible()) {
            return;
        }
        m_done = FrameKnown(m_window);
        Fit(m_window, Placed(m_window));
        if (m_done) {
            Settled();
        }
    }

    void Settled() const
    {
        if (m_settled) {
            m_settled();
        }
    }

    QWidget* m_window;
    std::function<void()> m_settled;
    bool m_settling = false; // shown, and the settled fit still to come
    bool m_done = false;
};

} // namespace

QRect FitClientRect(const QRect& client, const QMargins& frame, const QRect& available)
{
    const QSize size = client.size().boundedTo(Room(frame, available));
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    const int x = Clamp(client.x() - frame.left(), size.width() + frameWidth, available.x(),
                        available.width());
    const int y = Clamp(client.y() - frame.top(), size.height() + frameHeight, available.y(),
                        available.height());
    return {QPoint(x + frame.left(), y + frame.top()), size};
}

void FitOnScreen(QWidget* window)
{
    Fit(window, true);
}

void KeepOnScreen(QWidget* window, std::function<void()> settled)
{
    window->installEventFilter(new ScreenKeeper(window, std::move(settled)));
}

} // namespace parcelock
