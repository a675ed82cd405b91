#pragma once
// Keeps a top-level window on the free area of its screen, frame included, so
// that a large font, a scale factor or a small screen never puts a control out
// of reach.

#include <QMargins>
#include <QRect>

#include <functional>

class QWidget;

namespace parcelock {

// Where a window whose client area asks for `client` goes when its frame
// adds `frame` and the screen's free area is `available`: no larger than
// fits, and moved the shortest way inside. A window that fits stays as it is.
QRect FitClientRect(const QRect& client, const QMargins& frame, const QRect& available);

// The margins the window system's frame adds to `window`: the real ones once
// the window manager has framed it, a likely guess before.
QMargins FrameMargins(const QWidget* window);

// Fits `window` onto its screen now, and lets it shrink to what fits there.
void FitOnScreen(QWidget* window);

// Fits `window` onto its screen when it is shown, and once more when the
// window manager has framed it and the frame's size is known. `settled` is
// called each time the window has found its place after a show.
void KeepOnScreen(QWidget* window, std::function<void()> settled = {});

} // namespace parcelock
