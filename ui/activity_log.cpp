#include "activity_log.h"

#include "base/file_io.h"
#include "base/printable.h"
#include "log_list.h"

#include <QCoreApplication>
#include <QFile>

#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace parcelock {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(ActivityLog)
};

// The line with every control character but line feeds and tabs escaped.
std::string PrintableLogLine(std::string_view line)
{
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find_first_of("\n\t", start);
        out += EscapeControlCharacters(line.substr(start, end - start));
        if (end == std::string_view::npos) {
            return out;
        }
        out += line[end];
        start = end + 1;
    }
}

} // namespace

std::string FormatLogStamp(const std::tm& localTime)
{
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "[%H:%M:%S] ", &localTime);
    return std::string(buffer, n);
}

void ActivityLog::PrepareActivityLog(const QString& logFolder)
{
    m_logFile.clear();
    if (logFolder.isEmpty()) {
        return;
    }
    m_logFile = logFolder + QStringLiteral("/~log.tmp");
    ::unlink(QFile::encodeName(m_logFile).constData());
}

void ActivityLog::BeginRunLog()
{
    m_list->clear();
    m_list->repaint();
    m_fileLog.reset();
    m_logFileOpen = false;
    if (m_logFile.isEmpty()) {
        return;
    }
    const QByteArray path = QFile::encodeName(m_logFile);
    // Made anew rather than truncated: a link, a pipe or another's file put
    // under the name goes, and nothing else can have taken the name meanwhile.
    ::unlink(path.constData());
    m_fileLog.reset(::open(path.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
    m_logFileOpen = static_cast<bool>(m_fileLog);
}

void ActivityLog::LogMessage(const QString& text, bool stamped)
{
    AddLine(PrintableLogLine(text.toStdString()), stamped);
}

void ActivityLog::LogPrintable(const QString& text)
{
    AddLine(text.toStdString(), true);
}

void ActivityLog::AddLine(const std::string& printable, bool stamped)
{
    std::string line;
    if (stamped) {
        const std::time_t now = m_clock();
        std::tm local{};
        localtime_r(&now, &local);
        line = FormatLogStamp(local);
    }
    line += printable;

    const int n = m_list->count();
    if (n == kListCapacity) {
        delete m_list->takeItem(0);
        delete m_list->takeItem(0);
        m_list->insertEntry(0, Text::tr("<<< Loggvinduet er fullt >>> "));
        m_list->insertEntry(1, Text::tr("<<< For å se hele loggen klikk \"Lagre logg\" og lagre "
                                        "loggen til en tekst fil. Åpne filen siden i Notepad "
                                        "eller annen tekst editor. >>>"));
    } else if (n > kListCapacity) {
        delete m_list->takeItem(2); // the oldest log line below the banner
    }
    m_list->addEntry(QString::fromStdString(line));
    m_list->scrollToBottom();

    if (m_logFileOpen) {
        // The file is text with CR LF line ends, also inside a line.
        std::string record;
        record.reserve(line.size() + 2);
        for (const char c : line) {
            if (c == '\n') {
                record += '\r';
            }
            record += c;
        }
        record += "\r\n";
        WriteAll(m_fileLog.get(), record);
    }
}

void ActivityLog::EndRunLog()
{
    if (m_list->count() > 0) {
        // The caret only: the line is not selected.
        m_list->setCurrentRow(m_list->count() - 1, QItemSelectionModel::NoUpdate);
        m_list->scrollToItem(m_list->item(m_list->count() - 1));
    }
    if (m_logFileOpen) {
        m_fileLog.reset();
        m_logFileOpen = false;
    }
}

} // namespace parcelock
