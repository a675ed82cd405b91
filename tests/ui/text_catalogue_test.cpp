// The window's catalogue of texts (res/translations/parcelock_nb.ts): the fixed
// Norwegian texts stand in it word for word as the sources write them, so a
// changed letter in one of them fails here.

#include "res/norwegian_texts.h"

#include <QFile>
#include <QStringList>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace parcelock::test {
namespace {

struct Message {
    QString context;
    QString source;
};

std::vector<Message> CatalogueMessages()
{
    std::vector<Message> messages;
    QFile file(QStringLiteral(PARCELOCK_TEXT_CATALOGUE));
    if (!file.open(QIODevice::ReadOnly)) {
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (xml.name() == u"name") {
            context = xml.readElementText();
        } else if (xml.name() == u"source") {
            messages.push_back({context, xml.readElementText()});
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

// The texts the window must show exactly so; a value is filled in where %1 stands.
// The long ones are split over two lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const char* const kFixedTexts[] = {
    // The main window.
    "Parcelock 2025",
    "Kildefil (&flatfil):",
    "Målfil (&kryptert fil):",
    "Logg:",
    "Lagre &logg...",
    "&Utfør kryptering",
    "&Avslutt",
    "&Om Parcelock 2025...",
    "Åpne kildefil (flatfil)",
    "Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||",
    "Lagre målfil (.encrypt)",
    "Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||",
    // The extension notice.
    "Kryptert fil",
    "Målfilen vil lagres kryptert. Filen har derfor fått filendelsen \"encrypt\".",
    "Ikke vis dette dialogvinduet i fremtiden.",
    "OK",
    // The run.
    "Feil: Du har ikke angitt kildefilens (flatfilens) navn.",
    "Feil: Du har ikke angitt målfilens (encrypt-filens) navn.",
    "'%1'\nFant ikke filen. Kontroller at du har skrevet riktig filnavn og tilgangsbane, og at "
    "filen finnes på den angitte enheten.",
    "'%1'\nFilen finnes allerede.\nVil du erstatte den? ",
    "Kryptering startet.",
    "Krypterer filen...",
    "Kryptering avsluttet. Forbrukt tid: %1.",
    // A run has at most one error: the count is written out.
    "Krypteringen ble avbrutt før den var fullført. Minst 1 feil har oppstått. Forbrukt tid: %1.",
    "%1 sek",
    "%1:%2 min",
    // The log.
    "<<< Loggvinduet er fullt >>> ",
    "<<< For å se hele loggen klikk \"Lagre logg\" og lagre loggen til en tekst fil. Åpne filen "
    "siden i Notepad eller annen tekst editor. >>>",
    "Det finnes ingen logg å lagre.",
    "Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||",
    "Lagre logg",
    // The About box.
    "Parcelock 2025\nVersion 2.97",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

TEST(TextCatalogueTest, HoldsEveryFixedTextWordForWord)
{
    const std::vector<Message> messages = CatalogueMessages();
    ASSERT_FALSE(messages.empty()) << PARCELOCK_TEXT_CATALOGUE;
    for (const char* fixed : kFixedTexts) {
        const QString text = QString::fromUtf8(fixed);
        SCOPED_TRACE(fixed);
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [&](const Message& message) { return message.source == text; }));
    }
}

TEST(TextCatalogueTest, NoTextHasPrintfPlaceholders)
{
    const std::vector<Message> messages = CatalogueMessages();
    ASSERT_FALSE(messages.empty());
    for (const Message& message : messages) {
        SCOPED_TRACE((message.context + u' ' + message.source).toStdString());
        // Values are filled in by arg(): "%s" or "%d" would reach the screen as written.
        EXPECT_FALSE(message.source.contains(QStringLiteral("%s")));
        EXPECT_FALSE(message.source.contains(QStringLiteral("%d")));
    }
}

TEST(TextCatalogueTest, ProgramCatalogueGivesTheSingularAndThePluralOfACount)
{
    QTranslator catalogue;
    ASSERT_TRUE(catalogue.load(QString::fromLatin1(kProgramTextsCatalogue)));
    const char* const runs = "%n krypteringer, nyeste øverst. Fil: %1";
    EXPECT_EQ(catalogue.translate("parcelock::HistoryDialog", runs, nullptr, 1),
              QStringLiteral("%n kryptering, nyeste øverst. Fil: %1"));
    EXPECT_EQ(catalogue.translate("parcelock::HistoryDialog", runs, nullptr, 7),
              QStringLiteral("%n krypteringer, nyeste øverst. Fil: %1"));
}

// The badge's heading is put in from the catalogue, in place of the artwork's own.
TEST(TextCatalogueTest, TheBadgeArtworkHoldsTheHeadingItsTextReplaces)
{
    QFile badge(QStringLiteral(":/bitmaps/206.svg"));
    ASSERT_TRUE(badge.open(QIODevice::ReadOnly));
    EXPECT_TRUE(badge.readAll().contains(">Krypteres med<"));
}

} // namespace
} // namespace parcelock::test
