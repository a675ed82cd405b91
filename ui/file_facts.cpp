/*
 * Describes an existing file by its change time and size, for the question asked before it is
 * replaced.
 */
#include "file_facts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>

namespace parcelock {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(FileFacts)
};

} // namespace

QString FileSizeText(std::uint64_t bytes)
{
    // A fixed locale, so the decimal comma does not depend on the user's settings.
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    if (bytes < 1024) {
        return Text::tr("%1 byte").arg(bytes);
    }
    // The traditional format counts in steps of 1024 with the short unit names: 1258291 bytes
    // become "1,2 MB".
    return norwegian.formattedDataSize(static_cast<qint64>(bytes), 1,
                                       QLocale::DataSizeTraditionalFormat);
}

QString ExistingFileLine(const QFileInfo& file)
{
    if (!file.isFile()) {
        return {};
    }
    return Text::tr("\n\nDen som finnes nå, ble endret %1 og er på %2.")
        .arg(file.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm")),
             FileSizeText(static_cast<std::uint64_t>(file.size())));
}

} // namespace parcelock
