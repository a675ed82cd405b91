#include "ui/activity_log.h"

#include "res/strings.h"
#include "ui/log_list.h"
#include "ui/resource_text.h"

#include <QFile>

namespace parcelock {

std::string FormatLogStamp(const std::tm& localTime)
{
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "[%H:%M:%S] ", &localTime);
    return std::string(buffer, n);
}

void ActivityLog::PrepareActivityLog(const QString& appDirectory)
{
    m_strLogFile = appDirectory + QStringLiteral("/~log.tmp");
    if (QFile::exists(m_strLogFile))
        QFile::remove(m_strLogFile);
}

void ActivityLog::BeginRunLog()
{
    m_list->clear();
    m_list->repaint();
    m_fileLog.close();
    m_fileLog.clear();
    m_fileLog.open(QFile::encodeName(m_strLogFile).toStdString(),
                   std::ios::binary | std::ios::trunc);
    m_bLogFileOpen = m_fileLog.is_open();
}

void ActivityLog::LogMessage(const QString& text, bool stamped)
{
    std::string line;
    if (stamped) {
        const std::time_t now = m_clock();
        std::tm local{};
        localtime_r(&now, &local);
        line = FormatLogStamp(local);
    }
    line += text.toStdString();

    const int n = m_list->count();
    if (n == kListCapacity) {
        delete m_list->takeItem(0);
        delete m_list->takeItem(0);
        m_list->insertEntry(0, LoadString(IDS_LOG_FULL_1));
        m_list->insertEntry(1, LoadString(IDS_LOG_FULL_2));
    } else if (n > kListCapacity) {
        delete m_list->takeItem(2); // the oldest log line below the banner
    }
    m_list->addEntry(QString::fromStdString(line));
    m_list->scrollToBottom();

    if (m_bLogFileOpen) {
        // The file is text with CR LF line ends, also inside a line.
        for (const char c : line) {
            if (c == '\n')
                m_fileLog.put('\r');
            m_fileLog.put(c);
        }
        m_fileLog.write("\r\n", 2);
    }
}

void ActivityLog::EndRunLog()
{
    if (m_list->count() > 0) {
        // The caret only: the line is not selected.
        m_list->setCurrentRow(m_list->count() - 1, QItemSelectionModel::NoUpdate);
        m_list->scrollToItem(m_list->item(m_list->count() - 1));
    }
    if (m_bLogFileOpen) {
        m_fileLog.close();
        m_bLogFileOpen = false;
    }
}

} // namespace parcelock
