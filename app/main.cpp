// Parcelock 2025: encrypts a file for the holder of one recipient certificate.

#include "app/start_options.h"
#include "app/window_start.h"
#include "res/norwegian_texts.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (const auto answer = parcelock::AnswerWithoutWindow(argc, argv)) {
        std::fputs(answer->c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // The toolkit takes its own options out of the arguments first.
    QApplication application(argc, argv);

    // The program speaks Bokmål, whatever the system's language.
    parcelock::InstallNorwegianTexts(application);

    parcelock::ProgramSettings settings = parcelock::OpenProgramSettings();
    // The program ends when the window has closed, whatever its result.
    parcelock::RunMainWindow(settings.profile, settings.logFolder,
                             parcelock::SourceFromArguments(QApplication::arguments()));
    return 0;
}
