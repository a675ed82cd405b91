// Parcelock 2025: encrypts a file for the holder of one recipient certificate.

#include "app/conv_app.h"
#include "res/norwegian_texts.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // Arguments are ignored: the toolkit sees the program's name alone.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);

    // The program speaks Bokmål, whatever the system's language.
    parcelock::InstallNorwegianTexts(application);

    parcelock::CConvApp app;
    app.InitInstance();
    return 0;
}
