// "Lagre logg...": saving a copy of the latest run's mirror file.

#include "ui/conv_dlg.h"

#include "settings/profile.h"
#include "ui/activity_log.h"
#include "ui/resource_text.h"
#include "settings/settings_keys.h"
#include "ui/ui_seam.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace parcelock {
namespace {

// Copies source to target by way of a new file renamed into place, so a
// failure leaves an older file at target as it was. Empty, or the reason.
QString CopyWhole(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    const QByteArray bytes = in.readAll();
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return out.errorString();
    return {};
}

} // namespace

QString ProposedLogName(const QDate& today)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(folder).filePath(
        LoadString(IDS_PROPOSED_LOG_NAME).arg(today.toString(QStringLiteral("yyyy-MM-dd"))));
}

void CConvDlg::OnSaveLog()
{
    const QString& logFile = m_log->logFile();
    if (!QFile::exists(logFile)) {
        AfxMessageBox(IDS_NO_LOG, MB_OK);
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

    const QString error = CopyWhole(logFile, chosen);
    if (!error.isEmpty()) {
        AfxMessageBox(QString::asprintf("'%s'. Failed to save file.\n%s",
                                        chosen.toUtf8().constData(), error.toUtf8().constData()),
                      MB_OK);
    }
    m_profile.WriteProfileString(kSettingsSection, kKeySaveLogAs, chosen.toStdString());
}

} // namespace parcelock
