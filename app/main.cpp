// Parcelock 2025: encrypts a file for the holder of one recipient certificate.

#include "app/conv_app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // The toolkit takes its own options out of the arguments first.
    QApplication application(argc, argv);

    // The standard buttons of message and file dialogs in the user's language.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);

    parcelock::CConvApp app;
    app.SetSourceToOpen(parcelock::SourceFromArguments(QApplication::arguments()));
    app.InitInstance();
    return 0;
}
