#pragma once
// The main window's place and size, remembered per user: kept in the user's
// own settings file when the window closes after the user moved or resized it,
// and taken again at the next start, fitted onto a screen that is there now.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringView>

#include <optional>

class QWidget;

namespace parcelock {

class Profile;

// "x,y,width,height" in the window's own pixels, its frame not included.
QString PlaceText(const QRect& place);
// A place from PlaceText; nothing for any other text or an empty size.
std::optional<QRect> ParsePlace(QStringView text);

// "width,height", and back; nothing for any other text or an empty size.
QString SizeText(const QSize& size);
std::optional<QSize> ParseSize(QStringView text);

// Of the screens' free areas (the primary's first), the one that holds most
// of `place`; the primary's when none holds any of it.
QRect AreaFor(const QRect& place, const QList<QRect>& areas);

// Gives `window` the place and size its user left it at, fitted onto a screen,
// keeps it on its screen, and stores its place in the user's file when it
// closes moved or resized. `profile` outlives the window.
void RememberPlace(QWidget* window, const Profile& profile);
// The same for the history viewer's size alone: the viewer is placed as a
// dialog is, over its owner.
void RememberHistoryViewerSize(QWidget* window, const Profile& profile);

} // namespace parcelock
