#include "ui/typing_limit.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>

namespace parcelock {
namespace {

// Remembers the length before each edit; textEdited arrives before textChanged.
class TypingLimit final : public QObject {
public:
    TypingLimit(QLineEdit* edit, int maxChars)
        : QObject(edit), m_edit(edit), m_maxChars(maxChars), m_lastLength(edit->text().size())
    {
        connect(edit, &QLineEdit::textEdited, this, &TypingLimit::OnEdited);
        connect(edit, &QLineEdit::textChanged, this, &TypingLimit::OnChanged);
    }

private:
    void OnEdited(const QString& text)
    {
        const qsizetype allowed = std::max<qsizetype>(m_maxChars, m_lastLength);
        if (text.size() <= allowed)
            return;
        // The inserted text ends at the cursor.
        const qsizetype excess = text.size() - allowed;
        const qsizetype from = std::max<qsizetype>(0, m_edit->cursorPosition() - excess);
        QString kept = text;
        kept.remove(from, excess);
        m_edit->setText(kept);
        m_edit->setCursorPosition(static_cast<int>(from));
    }

    void OnChanged()
    {
        // The edit's own text: after a cut this signal still carries the longer one.
        m_lastLength = m_edit->text().size();
    }

    QLineEdit* m_edit;
    int m_maxChars;
    qsizetype m_lastLength;
};

} // namespace

void LimitTyping(QLineEdit* edit, int maxChars)
{
    new TypingLimit(edit, maxChars); // owned by the edit
}

} // namespace parcelock
