#pragma once
// String-table texts as QString.

#include "res/strings.h"

#include <QString>

#include <initializer_list>
#include <string>

namespace parcelock {

inline QString LoadString(unsigned id)
{
    const std::string_view text = LoadResourceString(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The application title (string 57344) up to its first line break.
inline QString ApplicationTitle()
{
    const QString title = LoadString(IDS_APP_TITLE);
    return title.left(title.indexOf(u'\n')); // the whole text without a line break
}

// pattern with each "%s" or "%d" replaced by the next of values, in order, and
// "%%" by "%". The text is never read as a printf format: a placeholder with
// no value left becomes empty, and a '%' inside a value stays as it is.
QString FillText(const QString& pattern, std::initializer_list<QString> values);

inline QString FillValue(const QString& value)
{
    return value;
}
inline QString FillValue(const char* value)
{
    return QString::fromUtf8(value);
}
inline QString FillValue(const std::string& value)
{
    return QString::fromStdString(value);
}
inline QString FillValue(int value)
{
    return QString::number(value);
}

// A string-table text filled in by FillText.
inline QString Fill(unsigned id, std::initializer_list<QString> values)
{
    return FillText(LoadString(id), values);
}
template <typename... Values>
QString Fill(unsigned id, const Values&... values)
{
    return FillText(LoadString(id), {FillValue(values)...});
}

} // namespace parcelock
