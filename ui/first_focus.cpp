/*
 * Walks the window's focus chain, a ring that leads back to the window itself, and stops at the
 * first control that Tab could reach.
 */
#include "first_focus.h"

#include <QWidget>

namespace parcelock {

void FocusFirstTabStop(QWidget* window)
{
    for (QWidget* w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
        // isVisibleTo also holds before the window is shown, when isVisible would still be false
        // for its controls.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window) &&
            w->window() == window) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

} // namespace parcelock
