// "Lagre logg...": saving a copy of the latest run's mirror file.

#include "ui/main_window.h"

#include "settings/profile.h"
#include "activity_log.h"
#include "resource_text.h"
#include "settings/settings_keys.h"
#include "saved_log.h"
#include "ui/ui_seam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace parcelock {

QString ProposedLogName(const QDate& today)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(
        LoadString(IDS_PROPOSED_LOG_NAME).arg(today.toString(QStringLiteral("yyyy-MM-dd"))));
}

void MainWindow::OnSaveLog()
{
    const QString& logFile = Log().logFile();
    if (!QFile::exists(logFile)) {
        Tell(LoadString(IDS_NO_LOG));
        return;
    }

    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = LoadString(IDS_SAVE_LOG_TITLE);
    request.nameFilters = NameFiltersFromTable(LoadString(IDS_LOG_FILTER));
    request.initialName =
        QString::fromStdString(m_profile.GetProfileString(kSettingsSection, kKeySaveLogAs));
    if (request.initialName.isEmpty())
        request.initialName = ProposedLogName(QDate::currentDate());
    request.defaultSuffix = QStringLiteral("txt");
    request.confirmOverwrite = true;
    const QString chosen = RunFileDialog(request, this);
    if (chosen.isEmpty())
        return;

    std::string error;
    if (!SaveLogCopy(QFile::encodeName(logFile).toStdString(),
                     QFile::encodeName(chosen).toStdString(), error)) {
        Tell(QStringLiteral("'%1'. Failed to save file.\n%2")
                 .arg(chosen, QString::fromStdString(error)));
    }
    m_profile.WriteProfileString(kSettingsSection, kKeySaveLogAs, chosen.toStdString());
}

} // namespace parcelock
