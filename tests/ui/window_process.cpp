// A main window in a process of its own, for the tests that signal it:
//   parcelock_window_process SETTINGS LOGFOLDER [SOURCE TARGET]
// The settings file and the log folder come from the arguments, the stop
// signals are watched as the program does, and with a source and a target a
// run starts as soon as the window is up. Exits 0 when the window has closed.

#include "base/stop_signals.h"
#include "history/system_journal.h"
#include "settings/profile.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

int main(int argc, char* argv[])
{
    parcelock::test_point::systemLogSocket = ""; // never the machine's log
    QApplication application(argc, argv);
    if (argc != 3 && argc != 5)
        return 2;
    parcelock::Profile profile(argv[1]);
    const parcelock::StopSignals stopSignals;
    parcelock::MainWindow dialog(profile, QString::fromLocal8Bit(argv[2]));
    dialog.WatchStopSignals(stopSignals);
    if (argc == 5) {
        QTimer::singleShot(0, &dialog, [&] {
            dialog.SourceCombo()->setEditText(QString::fromLocal8Bit(argv[3]));
            dialog.TargetCombo()->setEditText(QString::fromLocal8Bit(argv[4]));
            dialog.OnOK();
        });
    }
    dialog.exec();
    return 0;
}
