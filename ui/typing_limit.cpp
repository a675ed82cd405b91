#include "typing_limit.h"

#include <QLineEdit>
#include <QObject>

#include <algorithm>

namespace parcelock {
namespace {

// Remembers the length before each edit; textEdited arrives before textChanged.
class TypingLimit final : public QObject {
public:
    TypingLimit(QLineEdit* edit, int maxBytes)
        : QObject(edit), m_edit(edit), m_maxBytes(maxBytes), m_lastBytes(Utf8Length(edit->text()))
    {
        connect(edit, &QLineEdit::textEdited, this, &TypingLimit::OnEdited);
        connect(edit, &QLineEdit::textChanged, this, &TypingLimit::OnChanged);
    }

private:
    void OnEdited(const QString& text)
    {
        const qsizetype allowed = std::max<qsizetype>(m_maxBytes, m_lastBytes);
        qsizetype bytes = Utf8Length(text);
        if (bytes <= allowed) {
            return;
        }
        // The inserted text ends at the cursor: drop its last characters, never
        // half of a surrogate pair, until the rest fits.
        QString kept = text;
        qsizetype end = m_edit->cursorPosition();
        while (bytes > allowed && end > 0) {
            const qsizetype width =
                end >= 2 && kept[end - 1].isLowSurrogate() && kept[end - 2].isHighSurrogate() ? 2
                                                                                              : 1;
            bytes -= Utf8Length(QStringView(kept).sliced(end - width, width));
            kept.remove(end - width, width);
            end -= width;
        }
        m_edit->setText(kept);
        m_edit->setCursorPosition(static_cast<int>(end));
    }

    void OnChanged()
    {
        // The edit's own text: after a cut this signal still carries the longer one.
        m_lastBytes = Utf8Length(m_edit->text());
    }

    QLineEdit* m_edit;
    int m_maxBytes;
    qsizetype m_lastBytes;
};

} // namespace

qsizetype Utf8Length(QStringView text)
{
    return text.toUtf8().size();
}

void LimitTyping(QLineEdit* edit, int maxBytes)
{
    new TypingLimit(edit, maxBytes); // owned by the edit
}

} // namespace parcelock
