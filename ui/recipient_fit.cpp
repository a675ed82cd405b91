#include "recipient_fit.h"

#include "recipient_text.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>

namespace parcelock {
namespace {

const QChar kEllipsis(0x2026);

// "Til: ", the recipient line's own start.
QString Lead()
{
    return RecipientLead();
}

// Text said in front of the recipient, without the marks that joined it on.
QString AsNotice(QString text)
{
    while (!text.isEmpty() && QStringView(u" :—-").contains(text.back())) {
        text.chop(1);
    }
    return text;
}

bool Fits(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.horizontalAdvance(text) <= width;
}

// `before`, as many whole words of `words` as fit with an ellipsis, and
// `after`; an empty string when fewer than `leastWords` fit.
QString WholeWords(const QString& before, const QString& words, const QString& after,
                   const QFontMetrics& metrics, int width, qsizetype leastWords = 1)
{
    if (Fits(before + words + after, metrics, width)) {
        return before + words + after;
    }
    const QStringList list = words.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype count = list.size() - 1; count >= leastWords; --count) {
        QString kept = list.first(count).join(u' ');
        // "Sparebanken Øst ASA –" reads better as "Sparebanken Øst ASA…".
        while (!kept.isEmpty() && QStringView(u" ,;:–—-").contains(kept.back())) {
            kept.chop(1);
        }
        QString candidate = before + kept + kEllipsis + after;
        if (!kept.isEmpty() && Fits(candidate, metrics, width)) {
            return candidate;
        }
    }
    return {};
}

QString FitFirstLine(const RecipientLineParts& parts, const QFontMetrics& metrics, int width)
{
    const QString head = parts.lead + parts.name + parts.dates;
    const QString separator = kRecipientDetailsSeparator.toString();
    if (parts.details.startsWith(separator)) {
        // The origin and the issuer while at least two of their words fit.
        QString withDetails = WholeWords(head + separator, parts.details.sliced(separator.size()),
                                         {}, metrics, width, 2);
        if (!withDetails.isEmpty()) {
            return withDetails;
        }
    }
    QString shortened = WholeWords(parts.lead, parts.name, parts.dates, metrics, width);
    if (!shortened.isEmpty()) {
        return shortened;
    }
    // Narrower than the line's least width: only then is a word cut.
    return metrics.elidedText(head, Qt::ElideRight, width);
}

QString FitNotices(const QString& notices, const QFontMetrics& metrics, int width)
{
    const QString fitted = WholeWords({}, notices, {}, metrics, width);
    return fitted.isEmpty() ? metrics.elidedText(notices, Qt::ElideRight, width) : fitted;
}

} // namespace

RecipientLineParts SplitRecipientText(const QString& text)
{
    RecipientLineParts parts;
    QStringList lines = text.split(u'\n');
    QString first = lines.takeFirst();
    const QString lead = Lead();
    const qsizetype at = first.indexOf(lead);
    if (at > 0) {
        lines.prepend(AsNotice(first.left(at)));
        first = first.sliced(at);
    }
    lines.removeAll(QString());
    parts.notices = lines.join(QStringLiteral("; "));
    const QString separator = kRecipientDetailsSeparator.toString();
    if (first.startsWith(lead)) {
        const QString rest = first.sliced(lead.size());
        // The dates: the first bracket that ends the line or the part before
        // the details; a bracket inside the name is passed over.
        for (qsizetype open = rest.indexOf(QStringLiteral(" (")); open >= 0;
             open = rest.indexOf(QStringLiteral(" ("), open + 1)) {
            const qsizetype close = rest.indexOf(u')', open);
            if (close < 0) {
                break;
            }
            const QString after = rest.sliced(close + 1);
            if (after.isEmpty() || after.startsWith(separator)) {
                parts.lead = lead;
                parts.name = rest.left(open);
                parts.dates = rest.sliced(open, close + 1 - open);
                parts.details = after;
                return parts;
            }
        }
    }
    // A line that names no recipient: its words, with what follows " — " given up first.
    const qsizetype split = first.indexOf(separator);
    parts.name = split > 0 ? first.left(split) : first;
    parts.details = split > 0 ? first.sliced(split) : QString();
    return parts;
}

QString FitRecipientText(const QString& text, const QFontMetrics& metrics, int width)
{
    const RecipientLineParts parts = SplitRecipientText(text);
    QString first = FitFirstLine(parts, metrics, width);
    if (parts.notices.isEmpty()) {
        return first;
    }
    return first + u'\n' + FitNotices(parts.notices, metrics, width);
}

int LeastRecipientWidth(const QString& text, const QFontMetrics& metrics, int capCharacters)
{
    const RecipientLineParts parts = SplitRecipientText(text);
    const QString firstWord = parts.name.section(u' ', 0, 0, QString::SectionSkipEmpty);
    const QString least = parts.lead + firstWord + kEllipsis + parts.dates;
    return std::min(metrics.horizontalAdvance(least) + 1,
                    metrics.averageCharWidth() * capCharacters);
}

} // namespace parcelock
