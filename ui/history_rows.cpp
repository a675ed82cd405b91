/*
 * Turns the text fields of one recorded run into what a table row displays, plus its colour, tool
 * tip, details and search text. MakeHistoryRow reads the fields by column number through Field,
 * passes them to the formatting functions and gathers the results in a HistoryRow.
 * HistoryRowMatches later tests a query against the search text stored in that row, without going
 * back to the fields. Times, sizes and result words that cannot be interpreted pass through as
 * recorded.
 */
#include "history_rows.h"

#include "history/run_record.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdint>

namespace parcelock {
namespace {

namespace col = history_column;

// Gives these free functions a tr() with the context "HistoryRows"; the QT_TRANSLATE_NOOP entries
// in Details must name the same context, or their translations are not found.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(HistoryRows)
};

QString Field(const std::vector<std::string>& fields, std::size_t column)
{
    // A line with too few fields yields empty text instead of a read past the end, so callers need
    // no length check.
    return column < fields.size() ? QString::fromStdString(fields[column]) : QString();
}

// The recipients' names: from the list of a run for several, else the one.
QString RecipientNames(const std::vector<std::string>& fields)
{
    // Anchored at the end, so only the last bracket of hex digits goes: "Kari (A) (1f2e)" becomes
    // "Kari (A)".
    static const QRegularExpression kFingerprint(QStringLiteral(" \\([0-9a-fA-F]*\\)$"));
    QStringList names;
    for (QString one :
         Field(fields, col::kRecipients).split(QStringLiteral("; "), Qt::SkipEmptyParts)) {
        one.remove(kFingerprint);
        names << one;
    }
    // Two names give "Kari + Ola"; with one or none the list is ignored and the name column is
    // used.
    return names.size() > 1 ? names.join(QStringLiteral(" + ")) : Field(fields, col::kName);
}

// Takes the recorded word, not its translation; an unknown or empty word falls through to red,
// like a failure.
QColor ResultColour(const QString& word)
{
    if (word == QLatin1String("ok")) {
        return {0x1b, 0x6e, 0x20}; // green
    }
    if (word == QLatin1String("avbrutt")) {
        return {0x8a, 0x5a, 0x00}; // amber
    }
    return {0xa0, 0x10, 0x10}; // red
}

// The Norwegian reason the run recorded; a line of an earlier version has
// none, and shows the first line of its English message.
QString Reason(const std::vector<std::string>& fields)
{
    const QString result = Field(fields, col::kResult);
    if (result == QLatin1String("ok")) {
        return {};
    }
    // Tested before the cancelled case, so a recorded reason wins over the general text there.
    if (QString reason = Field(fields, col::kReason); !reason.isEmpty()) {
        return reason;
    }
    if (result == QLatin1String("avbrutt")) {
        return Text::tr("Avbrutt av brukeren");
    }
    return Field(fields, col::kMessage).section(u'\n', 0, 0);
}

// Every field, one per line, under the name the clerk reads it by.
QString Details(const std::vector<std::string>& fields)
{
    static const struct {
        std::size_t column;
        const char* name;
    } kLines[] = {
        {col::kTime, QT_TRANSLATE_NOOP("HistoryRows", "Tid")},
        {col::kResult, QT_TRANSLATE_NOOP("HistoryRows", "Resultat")},
        {col::kProgram, QT_TRANSLATE_NOOP("HistoryRows", "Program")},
        {col::kSource, QT_TRANSLATE_NOOP("HistoryRows", "Kilde")},
        {col::kTarget, QT_TRANSLATE_NOOP("HistoryRows", "Mål")},
        {col::kSize, QT_TRANSLATE_NOOP("HistoryRows", "Størrelse (byte)")},
        {col::kName, QT_TRANSLATE_NOOP("HistoryRows", "Mottaker")},
        {col::kSerial, QT_TRANSLATE_NOOP("HistoryRows", "Serienummer")},
        {col::kFingerprint, QT_TRANSLATE_NOOP("HistoryRows", "Fingeravtrykk (SHA-256)")},
        {col::kRecipients, QT_TRANSLATE_NOOP("HistoryRows", "Mottakere")},
        {col::kKeyTransport, QT_TRANSLATE_NOOP("HistoryRows", "Nøkkeloverføring")},
        {col::kSha, QT_TRANSLATE_NOOP("HistoryRows", "SHA-256 av målfilen")},
        {col::kReason, QT_TRANSLATE_NOOP("HistoryRows", "Årsak")},
        {col::kMessage, QT_TRANSLATE_NOOP("HistoryRows", "Melding")},
    };
    QStringList lines;
    for (const auto& line : kLines) {
        QString value = Field(fields, line.column);
        // Shows the translated word with the recorded one after it, as in "Kryptert (ok)".
        if (line.column == col::kResult) {
            value = ShownHistoryResult(value) + QStringLiteral(" (") + value + u')';
        }
        lines << Text::tr(line.name) + QStringLiteral(": ") + value;
    }
    return lines.join(u'\n');
}

} // namespace

QStringList HistoryHeaders()
{
    // The order must follow HistoryColumn, whose values index the texts of a row.
    return {Text::tr("Tid"),      Text::tr("Resultat"),  Text::tr("Fil"),
            Text::tr("Mottaker"), Text::tr("Størrelse"), Text::tr("Årsak")};
}

QString ShownHistoryTime(const QString& iso)
{
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODate);
    if (!when.isValid()) {
        return iso;
    }
    // As the clock read where the run was recorded.
    return when.toOffsetFromUtc(when.offsetFromUtc()).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString ShownHistorySize(const QString& bytes)
{
    bool ok = false;
    // Empty, negative or non-numeric text fails to parse and is returned unchanged.
    const std::uint64_t size = bytes.toULongLong(&ok);
    if (!ok) {
        return bytes;
    }
    if (size < 1000) {
        return Text::tr("%1 byte").arg(size);
    }
    static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
    // The value starts in kB, matching unit 0: 244100 bytes become 244.1. Past TB there is no
    // further unit, so the number just grows.
    double value = static_cast<double>(size) / 1000.0;
    std::size_t unit = 0;
    // 999 950 bytes are 1,0 MB, not 1000,0 kB.
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    // QString::number writes a decimal point whatever the locale, hence the replacement by a
    // comma.
    return QString::number(value, 'f', 1).replace(u'.', u',') + u' ' + QLatin1String(kUnits[unit]);
}

QString ShownHistoryResult(const QString& word)
{
    if (word == QLatin1String("ok")) {
        return Text::tr("Kryptert");
    }
    if (word == QLatin1String("feil")) {
        return Text::tr("Mislyktes");
    }
    if (word == QLatin1String("avbrutt")) {
        return Text::tr("Avbrutt");
    }
    return word;
}

HistoryRow MakeHistoryRow(const std::vector<std::string>& fields)
{
    HistoryRow row;
    const QString source = Field(fields, col::kSource);
    const QString result = Field(fields, col::kResult);
    const auto set = [&row](HistoryColumn column, QString text) {
        row.texts[static_cast<int>(column)] = std::move(text);
    };
    set(HistoryColumn::Time, ShownHistoryTime(Field(fields, col::kTime)));
    set(HistoryColumn::Result, ShownHistoryResult(result));
    set(HistoryColumn::File, QFileInfo(source).fileName());
    set(HistoryColumn::Recipient, RecipientNames(fields));
    set(HistoryColumn::Size, ShownHistorySize(Field(fields, col::kSize)));
    set(HistoryColumn::Reason, Reason(fields));
    row.resultColour = ResultColour(result);
    // Both values go into one arg() call, so a "%2" inside the source path is not taken for a
    // placeholder.
    row.fileToolTip = Text::tr("Kilde: %1\nMål: %2").arg(source, Field(fields, col::kTarget));
    row.details = Details(fields);
    // Holds the time both as shown and as recorded, so "15.12.2026" and "2026-12-15" both find the
    // run. Lower case here pairs with the lowered query in HistoryRowMatches.
    row.searchText =
        QStringList{row.texts[static_cast<int>(HistoryColumn::File)],
                    row.texts[static_cast<int>(HistoryColumn::Recipient)],
                    row.texts[static_cast<int>(HistoryColumn::Time)], Field(fields, col::kTime)}
            .join(u'\n')
            .toLower();
    return row;
}

bool HistoryRowMatches(const HistoryRow& row, const QString& query)
{
    // Words may match in any order and as parts of longer words; a query that is empty or only
    // spaces matches every row.
    for (const QString& word : query.toLower().split(u' ', Qt::SkipEmptyParts)) {
        if (!row.searchText.contains(word)) {
            return false;
        }
    }
    return true;
}

} // namespace parcelock
