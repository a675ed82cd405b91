// "Lagre logg...": saving a copy of the latest run's mirror file.

#include "ui/main_window.h"

#include "settings/profile.h"
#include "activity_log.h"
#include "settings/settings_store.h"
#include "saved_log.h"
#include "ui/ui_seam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace parcelock {

// Year, month and day stand in that order, with leading zeros, so that saved logs sort by day in a
// folder listing.
QString ProposedLogName(const QDate& today)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(
        MainWindow::tr("Parcelock-logg-%1.txt").arg(today.toString(QStringLiteral("yyyy-MM-dd"))));
}

// Copies the log file on disk, not the lines in the list, so it depends on that file being there.
void MainWindow::OnSaveLog()
{
    const QString& logFile = Log().logFile();
    if (!QFile::exists(logFile)) {
        Tell(tr("Det finnes ingen logg å lagre."));
        return;
    }

    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = tr("Lagre logg");
    request.nameFilters =
        NameFiltersFromTable(tr("Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||"));
    // The name remembered from an earlier save comes first; the dated proposal is used only when
    // none is stored.
    request.initialName = QString::fromStdString(SettingsStore(m_profile).Load().saveLogAs);
    if (request.initialName.isEmpty()) {
        request.initialName = ProposedLogName(QDate::currentDate());
    }
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = true;
    const QString chosen = RunFileDialog(request, this);
    // An empty name means that nothing was chosen: no copy is made and the remembered name stays
    // as it was.
    if (chosen.isEmpty()) {
        return;
    }

    std::string error;
    // Both names go over in the file system's own encoding, while the settings below take the
    // chosen name as UTF-8.
    if (!SaveLogCopy(QFile::encodeName(logFile).toStdString(),
                     QFile::encodeName(chosen).toStdString(), error)) {
        Tell(QStringLiteral("'%1'. Failed to save file.\n%2")
                 .arg(chosen, QString::fromStdString(error)));
    }
    SettingsStore(m_profile).SaveSaveLogAs(chosen.toStdString());
}

} // namespace parcelock
