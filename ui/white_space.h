#pragma once
// Trimming of typed paths: only blank, tab, line feed, vertical tab, form feed and
// carriage return count as white space.

#include <QString>
#include <QStringView>

namespace parcelock {

inline bool IsTrimmedSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

inline QString TrimWhiteSpace(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsTrimmedSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsTrimmedSpace(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

} // namespace parcelock
