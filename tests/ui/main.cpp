// Window tests need one application object for the whole run.

#include "history/system_journal.h"
#include "res/norwegian_texts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Test discovery runs the binary outside ctest's environment too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The file dialog keeps its history, last folder and view in Qt's own
    // settings file: one of this process's own, so that test processes running
    // side by side do not steer each other's dialogs, nor the user's.
    const QTemporaryDir config;
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The windows' runs go to no system log but a test's own socket.
    parcelock::test_point::systemLogSocket = "";
    QApplication application(argc, argv);
    // Qt's own texts as the program shows them.
    parcelock::InstallNorwegianTexts(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
