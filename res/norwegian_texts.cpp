#include "res/norwegian_texts.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace parcelock {
namespace {

bool Install(QCoreApplication& application, const char* catalogue)
{
    auto* translator = new QTranslator(&application);
    if (!translator->load(QString::fromLatin1(catalogue)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace

bool InstallNorwegianTexts(QCoreApplication& application)
{
    QLocale::setDefault(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    const bool qtTexts = Install(application, kNorwegianTextsCatalogue);
    return Install(application, kProgramTextsCatalogue) && qtTexts;
}

} // namespace parcelock
