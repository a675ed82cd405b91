#pragma once
// Texts the whole window shares. Every other text is written where it is
// shown, with tr(), its Bokmål wording the source text (see res/translations).

#include "res/strings.h"

#include <QCoreApplication>
#include <QString>

#include <string_view>

namespace parcelock {

// A numbered sentence as QString.
inline QString LoadString(unsigned id)
{
    const std::string_view text = LoadResourceString(id);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The caption of the window and of every box.
inline QString ApplicationTitle()
{
    return QCoreApplication::translate("Parcelock", "Parcelock 2025");
}

} // namespace parcelock
