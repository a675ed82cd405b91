#pragma once
// The caption that the window and every box share. Every other text is written
// where it is shown, with tr(), its Bokmål wording the source text (see
// res/translations).

#include <QCoreApplication>
#include <QString>

namespace parcelock {

inline QString ApplicationTitle()
{
    return QCoreApplication::translate("Parcelock", "Parcelock 2025");
}

} // namespace parcelock
