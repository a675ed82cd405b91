#include "window_place.h"

#include "settings/profile.h"
#include "settings/settings_keys.h"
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

// Restores the place at construction; keeps it on screen; stores it when the
// window is hidden for good, if the user changed it since the window settled.
class PlaceKeeper final : public QObject {
public:
    PlaceKeeper(QWidget* window, const Profile& profile)
        : QObject(window), m_window(window), m_profile(profile)
    {}

    void Restore()
    {
        const Profile::Sourced stored =
            m_profile.GetProfileStringWithFile(kSettingsSection, kKeyWindowGeometry);
        // The administrator's files have no say in where a user's window stands.
        if (stored.file.empty() || stored.file != m_profile.path())
            return;
        m_stored = QString::fromStdString(stored.value);
        const std::optional<QRect> place = ParsePlace(m_stored);
        if (!place)
            return;
        QList<QRect> areas;
        const QList<QScreen*> screens = QGuiApplication::screens();
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary == nullptr)
            return;
        areas << primary->availableGeometry();
        for (const QScreen* screen : screens) {
            if (screen != primary)
                areas << screen->availableGeometry();
        }
        const QRect area = AreaFor(*place, areas);
        for (QScreen* screen : screens) {
            if (screen->availableGeometry() == area)
                m_window->setScreen(screen);
        }
        const QRect asked(place->topLeft(), place->size().expandedTo(m_window->minimumSize()));
        m_window->setGeometry(FitClientRect(asked, FrameMargins(m_window), area));
    }

    void Settled() { m_settled = m_window->geometry(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A minimized window is hidden too, but only by the window system.
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            Store();
        return false;
    }

private:
    void Store()
    {
        const QRect place = m_window->geometry();
        if (m_settled.isNull() || place == m_settled)
            return; // where the window was put, not where the user put it
        const QString text = PlaceText(place);
        if (text == m_stored)
            return;
        // Hidden, the window no longer waits for a lock that another program holds.
        if (m_profile.WriteProfileString(kSettingsSection, kKeyWindowGeometry, text.toStdString()))
            m_stored = text;
    }

    QWidget* m_window;
    const Profile& m_profile;
    QString m_stored; // as the user's file holds it
    QRect m_settled;  // where the window stood when it had found its place
};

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
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4] = {};
    for (qsizetype i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || numbers[i] < -kFarthest || numbers[i] > kFarthest)
            return std::nullopt;
    }
    if (numbers[2] <= 0 || numbers[3] <= 0)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

QRect AreaFor(const QRect& place, const QList<QRect>& areas)
{
    if (areas.isEmpty())
        return {};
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

void RememberPlace(QWidget* window, const Profile& profile)
{
    auto* keeper = new PlaceKeeper(window, profile);
    keeper->Restore();
    window->installEventFilter(keeper);
    KeepOnScreen(window, [keeper] { keeper->Settled(); });
}

} // namespace parcelock
