// Parcelock 2025: encrypts a file for the holder of one recipient certificate.

#include "app/conv_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // Arguments are ignored: the toolkit sees the program's name alone.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);

    // The standard buttons of message and file dialogs in the user's language.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);

    parcelock::CConvApp app;
    app.InitInstance();
    return 0;
}
