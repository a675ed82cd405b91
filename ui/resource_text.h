#pragma once
// String-table texts as QString.

#include "res/strings.h"

#include <QString>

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

} // namespace parcelock
