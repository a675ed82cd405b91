/*
 * Opens a context menu from the keyboard and gives a menu's items letters of their own. A key that
 * IsContextMenuKey accepts goes to OpenContextMenuFromKey, which sends the focused widget a
 * made-up context menu event, at once or on the next turn of the event loop. GiveMnemonics is
 * independent of that and works on a filled menu, so it has to run after the last item is added.
 */
#include "menu_keys.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace parcelock {
namespace {

// The part of an item's text before its shortcut.
qsizetype LabelEnd(const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text.size() : tab;
}

// The text without its mark; ampersands ("&&") stay.
QString WithoutMark(const QString& text)
{
    QString plain;
    // A doubled ampersand is copied as a pair and stepped over, so its second half is not taken
    // for a mark: "&Lagre && lukk" becomes "Lagre && lukk".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            plain += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == u'&') {
            plain += QStringLiteral("&&");
            ++i;
        }
    }
    return plain;
}

bool StartsWord(const QString& text, qsizetype at)
{
    // The test for 0 comes first and keeps the index from going below the start.
    return at == 0 || !text[at - 1].isLetterOrNumber();
}

// Where in plain the first free letter stands, word starts first; -1: none.
qsizetype FreeLetter(const QString& plain, const QSet<QChar>& used)
{
    const qsizetype end = LabelEnd(plain);
    // The first round accepts only word starts, the second any letter. With "l" taken, "Lagre
    // logg" fails the first round and gets the "a" at index 1. A letter straight after "&&" is
    // passed over, as a mark there would put three ampersands in a row.
    for (const bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < end; ++i) {
            const QChar letter = plain[i];
            if (letter.isLetter() && !used.contains(letter.toLower()) &&
                (!wordStartsOnly || StartsWord(plain, i)) && (i == 0 || plain[i - 1] != u'&')) {
                return i;
            }
        }
    }
    return -1;
}

void SendKeyboardMenu(QWidget& window)
{
    QWidget* target = window.focusWidget();
    // Falls back to the window when nothing in it has the focus, or when the focus widget lies
    // outside it.
    if (target == nullptr || (target != &window && !window.isAncestorOf(target))) {
        target = &window;
    }
    const QPoint middle = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, target->mapToGlobal(middle));
    // Unanswered, it goes on to the widgets around, up to the window.
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

bool IsContextMenuKey(const QKeyEvent& event)
{
    // The keypad flag only tells where the key sits, so it must not spoil the exact comparison of
    // modifiers.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) ||
           (event.key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
}

void OpenContextMenuFromKey(QWidget& window, const QKeyEvent& event)
{
    if (event.key() != Qt::Key_Menu) {
        SendKeyboardMenu(window);
        return;
    }
    // A platform that opens a menu for this key too has done so by then.
    const QPointer<QWidget> alive(&window);
    // With the window as context object, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(0, &window, [alive] {
        if (alive && QApplication::activePopupWidget() == nullptr) {
            SendKeyboardMenu(*alive);
        }
    });
}

QChar MnemonicLetter(const QString& text)
{
    const qsizetype end = LabelEnd(text);
    // Stops one short of the label's end, so a lone "&" there marks nothing and a shortcut text is
    // not searched.
    for (qsizetype i = 0; i + 1 < end; ++i) {
        if (text[i] != u'&') {
            continue;
        }
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

void GiveMnemonics(QMenu& menu)
{
    // All the marks that can stay are collected before any new letter is given, so an early item
    // cannot take a later one's letter. With "Kopier" and "&Klipp", the second keeps "k" and the
    // first becomes "K&opier".
    QSet<QChar> used;
    QList<QAction*> lacking;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty()) {
            continue;
        }
        const QChar letter = MnemonicLetter(action->text());
        if (letter.isNull() || used.contains(letter)) {
            lacking << action;
        } else {
            used.insert(letter);
        }
    }
    for (QAction* action : lacking) {
        QString plain = WithoutMark(action->text());
        const qsizetype at = FreeLetter(plain, used);
        // With no free letter the item ends up with no mark at all, which also removes a duplicate
        // one.
        if (at >= 0) {
            used.insert(plain[at].toLower());
            plain.insert(at, u'&');
        }
        action->setText(plain);
    }
}

} // namespace parcelock
