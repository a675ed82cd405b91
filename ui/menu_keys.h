#pragma once
// The keyboard's way into a window's context menu and through it: Shift+F10
// and the Menu key open it, and every item has a letter of its own.

#include <QChar>

class QKeyEvent;
class QMenu;
class QString;
class QWidget;

namespace parcelock {

// Shift+F10, or the Menu key alone.
bool IsContextMenuKey(const QKeyEvent& event);

// Opens the context menu of the widget in `window` that has the keyboard
// focus (the window's own when that one has none), as a right click on its
// middle would. The Menu key, which some platforms turn into a context menu
// themselves, opens one only if none is open once the event loop turns.
void OpenContextMenuFromKey(QWidget& window, const QKeyEvent& event);

// The letter an item's text marks with '&' (lower case), or a null QChar.
// "&&" is an ampersand, no mark.
QChar MnemonicLetter(const QString& text);

// Gives each item without a letter of its own (none, or one an item before
// it holds) the first free letter of its text, one that starts a word if
// there is one.
void GiveMnemonics(QMenu& menu);

} // namespace parcelock
