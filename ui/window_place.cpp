#include "window_place.h"

#include "settings/settings_store.h"
#include "screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace parcelock {
namespace {

// Larger than any screen: a text beyond it was not written by this program.
constexpr int kFarthest = 1 << 20;

// Restores the place (or only the size) at construction; keeps the window on
// its screen; stores it when the window is hidden for good, if the user
// changed it since the window settled.
class PlaceKeeper final : public QObject {
public:
    enum class What { Place, Size };

    PlaceKeeper(QWidget* window, const Profile& profile, What what)
        : QObject(window), m_window(window), m_store(profile), m_what(what)
    {}

    void Restore()
    {
        // The administrator's files have no say in where a user's window stands:
        // the store reads these from the user's own file alone.
        const UserSettings settings = m_store.Load();
        m_stored = QString::fromStdString(m_what == What::Size ? settings.historySize
                                                               : settings.windowGeometry);
        if (m_stored.isEmpty()) {
            return;
        }
        if (m_what == What::Size) {
            if (const std::optional<QSize> size = ParseSize(m_stored)) {
                m_window->resize(size->expandedTo(m_window->minimumSizeHint()));
            }
            return;
        }
        if (const std::optional<QRect> place = ParsePlace(m_stored)) {
            PlaceOnItsScreen(*place);
        }
    }

    void Settled() { m_settled = m_window->geometry(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A minimized window is hidden too, but only by the window system.
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous()) {
            Store();
        }
        return false;
    }

private:
    void PlaceOnItsScreen(const QRect& place)
    {
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary == nullptr) {
            return;
        }
        QList<QRect> areas{primary->availableGeometry()};
        const QList<QScreen*> screens = QGuiApplication::screens();
        for (const QScreen* screen : screens) {
            if (screen != primary) {
                areas << screen->availableGeometry();
            }
        }
        const QRect area = AreaFor(place, areas);
        for (QScreen* screen : screens) {
            if (screen->availableGeometry() == area) {
                m_window->setScreen(screen);
            }
        }
        const QRect asked(place.topLeft(), place.size().expandedTo(m_window->minimumSize()));
        m_window->setGeometry(FitClientRect(asked, FrameMargins(m_window), area));
    }

    void Store()
    {
        const QRect place = m_window->geometry();
        const bool changed =
            m_what == What::Size ? place.size() != m_settled.size() : place != m_settled;
        if (m_settled.isNull() || !changed) {
            return; // where the window was put, not where the user put it
        }
        const QString text = m_what == What::Size ? SizeText(place.size()) : PlaceText(place);
        if (text == m_stored) {
            return;
        }
        // Hidden, the window no longer waits for a lock that another program holds.
        const bool saved = m_what == What::Size ? m_store.SaveHistorySize(text.toStdString())
                                                : m_store.SaveWindowGeometry(text.toStdString());
        if (saved) {
            m_stored = text;
        }
    }

    QWidget* m_window;
    SettingsStore m_store;
    What m_what;
    QString m_stored; // as the user's file holds it
    QRect m_settled;  // where the window stood when it had found its place
};

void Keep(QWidget* window, const Profile& profile, PlaceKeeper::What what)
{
    auto* keeper = new PlaceKeeper(window, profile, what);
    keeper->Restore();
    window->installEventFilter(keeper);
    KeepOnScreen(window, [keeper] { keeper->Settled(); });
}

} // namespace

QString PlaceText(const QRect& place)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

std::optional<QRect> ParsePlace(QStringView text)
{
    const QList<QStringView> parts = text.split(u',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int numbers[4] = {};
    for (qsizetype i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || numbers[i] < -kFarthest || numbers[i] > kFarthest) {
            return std::nullopt;
        }
    }
    if (numbers[2] <= 0 || numbers[3] <= 0) {
        return std::nullopt;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QRect AreaFor(const QRect& place, const QList<QRect>& areas)
{
    if (areas.isEmpty()) {
        return {};
    }
    QRect best = areas.front();
    qint64 most = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(place);
        const qint64 size = qint64{shared.width()} * shared.height();
        if (size > most) {
            most = size;
            best = area;
        }
    }
    return best;
}

QString SizeText(const QSize& size)
{
    return QStringLiteral("%1,%2").arg(size.width()).arg(size.height());
}

std::optional<QSize> ParseSize(QStringView text)
{
    // The place's form with the size alone: a place at the origin.
    const std::optional<QRect> place = ParsePlace(QStringLiteral("0,0,") + text.toString());
    if (!place) {
        return std::nullopt;
    }
    return place->size();
}

void RememberPlace(QWidget* window, const Profile& profile)
{
    Keep(window, profile, PlaceKeeper::What::Place);
}

void RememberHistoryViewerSize(QWidget* window, const Profile& profile)
{
    Keep(window, profile, PlaceKeeper::What::Size);
}

} // namespace parcelock
