/*
 * Fills %s and %d alike with the given strings in order, in one pass, so a % inside a value is
 * never expanded.
 */
#include "resource_text.h"

namespace parcelock {

QString FillText(const QString& pattern, std::initializer_list<QString> values)
{
    QString filled;
    auto next = values.begin();
    qsizetype from = 0;
    for (qsizetype at = pattern.indexOf(u'%'); at >= 0 && at + 1 < pattern.size();
         at = pattern.indexOf(u'%', from)) {
        const QChar kind = pattern[at + 1];
        filled += pattern.mid(from, at - from);
        from = at + 2;
        if (kind == u's' || kind == u'd') {
            // With no value left the placeholder vanishes: "%s/%s" given only "a" yields "a/".
            if (next != values.end())
                filled += *next++;
        } else if (kind == u'%') {
            filled += u'%';
        } else {
            filled += pattern.mid(at, 2); // not ours: kept as written
        }
    }
    // The tail keeps a lone % that ends the pattern.
    return filled + pattern.mid(from);
}

} // namespace parcelock
