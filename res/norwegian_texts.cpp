#include "res/norwegian_texts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace parcelock {

bool InstallNorwegianTexts(QCoreApplication& application)
{
    QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));

    auto* translator = new QTranslator(&application);
    if (!translator->load(QString::fromLatin1(kNorwegianTextsCatalogue)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace parcelock
