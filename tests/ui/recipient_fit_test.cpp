// Fitting the recipient line to its room: texts times widths.

#include "ui/recipient_fit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

// Checks how a recipient line is split into parts, how it is shortened to a width in pixels, and
// the least width it asks for. Widths are mostly given as the measured width of an expected text
// in the application's font, so the tables hold no pixel counts tied to one font. The last test
// starts at the width LeastRecipientWidth returns and fits the same text at growing widths.
// PrintTo stands in the global namespace beside QString, where GoogleTest finds it by
// argument-dependent lookup, so failures print readable text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace parcelock {
namespace {

// The name holds a short dash between spaces, while the details begin with a long one. A split at
// the wrong dash would cut the name after "ASA".
const QString kBank =
    QStringLiteral("Til: Sparebanken Øst ASA – Filmottak (gyldig til 14.12.2028)");
const QString kBankDetails = QStringLiteral(" — fra innstillingene, utstedt av Buypass Class 3 CA");
const QString kKari = QStringLiteral("Til: Kari Nordmann (gyldig til 31.12.2026)");
const QString kKariDetails = QStringLiteral(" — fra startmappen, utstedt av Test CA");

TEST(RecipientFitTest, TextsSplitIntoLeadNameDatesDetailsAndNotices)
{
    const struct {
        const char* name;
        QString text;
        // In the order notices, lead, name, dates, details. Dates and details keep the space or
        // dash in front of them, so lead, name, dates and details joined give the recipient's line
        // back. Notices are joined with "; ", those from in front of the recipient first. A text
        // without a recipient goes into name, with lead and dates empty.
        RecipientLineParts parts;
    } cases[] = {
        {"Recipient",
         kBank + kBankDetails,
         {{},
          "Til: ",
          "Sparebanken Øst ASA – Filmottak",
          " (gyldig til 14.12.2028)",
          kBankDetails}},
        {"WithoutDetails", kKari, {{}, "Til: ", "Kari Nordmann", " (gyldig til 31.12.2026)", {}}},
        {"BracketsInTheName",
         QStringLiteral("Til: Firma (Oslo) AS (gyldig fra 01.02.2030)") + kKariDetails,
         {{}, "Til: ", "Firma (Oslo) AS", " (gyldig fra 01.02.2030)", kKariDetails}},
        {"NoticesOnLinesOfTheirOwn",
         kKari + kKariDetails + "\nSvak nøkkel (1024 bit)\nSertifikatet er utløpt",
         {"Svak nøkkel (1024 bit); Sertifikatet er utløpt", "Til: ", "Kari Nordmann",
          " (gyldig til 31.12.2026)", kKariDetails}},
        // Said in front of the recipient, it becomes a notice too.
        {"RefusedInFront",
         "Ikke tillatt av administratoren: " + kKari + kKariDetails,
         {"Ikke tillatt av administratoren", "Til: ", "Kari Nordmann", " (gyldig til 31.12.2026)",
          kKariDetails}},
        {"UncheckableInFront",
         "Mottakeren kan ikke kontrolleres: Linje 2 i filen er feil — " + kKari + "\nSvak nøkkel",
         {"Mottakeren kan ikke kontrolleres: Linje 2 i filen er feil; Svak nøkkel",
          "Til: ",
          "Kari Nordmann",
          " (gyldig til 31.12.2026)",
          {}}},
        {"NoRecipient",
         QStringLiteral("Finner ikke sertifikatfilen — fra innstillingene"),
         {{}, {}, "Finner ikke sertifikatfilen", {}, " — fra innstillingene"}},
        {"NoRecipientNoDetails",
         QStringLiteral("Fant ingen .cer-fil i startmappen"),
         {{}, {}, "Fant ingen .cer-fil i startmappen", {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RecipientLineParts parts = SplitRecipientText(c.text);
        // Compared part by part, so that a failure names the part that is wrong.
        EXPECT_EQ(parts.notices, c.parts.notices);
        EXPECT_EQ(parts.lead, c.parts.lead);
        EXPECT_EQ(parts.name, c.parts.name);
        EXPECT_EQ(parts.dates, c.parts.dates);
        EXPECT_EQ(parts.details, c.parts.details);
    }
}

// A width is given as the width of a text, so that the table holds whatever
// the font: the line then shows exactly that text.
TEST(RecipientFitTest, IssuerAndOriginGoFirstThenTheEndOfTheNameAWordAtATime)
{
    const QFontMetrics metrics(QApplication::font());
    const auto width = [&metrics](const QString& text) { return metrics.horizontalAdvance(text); };
    const QString bank = kBank + kBankDetails;
    // Two notices on lines of their own, the second with a long path, to be joined on one line and
    // shortened there.
    const QString weak =
        kKari + kKariDetails +
        "\nSvak nøkkel (1024 bit)\nInnstillingsfilen /home/kari/.config/parcelock/Parcelock.INI "
        "ble ikke brukt: den er større enn 1 MiB";
    const struct {
        const char* name;
        QString text;
        // "- 1" sits on the edge: at width(bank) everything shows, and one pixel less costs the
        // issuer's last word, "CA". One pixel below "— fra innstillingene…" the details vanish
        // whole rather than leave "— fra…". One pixel below width(kBank) the name loses " –
        // Filmottak", its dash included.
        int width;
        QString shown;
    } cases[] = {
        {"AllFits", bank, width(bank), bank},
        {"RoomToSpare", bank, width(bank) + 200, bank},
        {"TheIssuerGoesFirst", bank, width(bank) - 1,
         kBank + " — fra innstillingene, utstedt av Buypass Class 3…"},
        {"ThenTheOrigin", bank, width(kBank + " — fra innstillingene…"),
         kBank + " — fra innstillingene…"},
        {"TwoWordsOfDetailsOrNone", bank, width(kBank + " — fra innstillingene…") - 1, kBank},
        {"ThenTheNameFromItsEnd", bank, width(kBank) - 1,
         "Til: Sparebanken Øst ASA… (gyldig til 14.12.2028)"},
        {"AWordAtATime", bank, width("Til: Sparebanken Øst ASA… (gyldig til 14.12.2028)") - 1,
         "Til: Sparebanken Øst… (gyldig til 14.12.2028)"},
        {"TheFirstWordStays", bank, width("Til: Sparebanken… (gyldig til 14.12.2028)"),
         "Til: Sparebanken… (gyldig til 14.12.2028)"},
        {"NoticesOnASecondLine", weak, width(weak.section(u'\n', 0, 0)) + 1000,
         kKari + kKariDetails +
             "\nSvak nøkkel (1024 bit); Innstillingsfilen "
             "/home/kari/.config/parcelock/Parcelock.INI ble ikke brukt: den er større enn 1 MiB"},
        {"NoticesShortenedToo", weak,
         std::max(width(kKari), width("Svak nøkkel (1024 bit); Innstillingsfilen…")),
         kKari + "\nSvak nøkkel (1024 bit); Innstillingsfilen…"},
        {"RefusalBelowTheRecipient", "Ikke tillatt av administratoren: " + kKari, width(kKari),
         kKari + "\nIkke tillatt av administratoren"},
        {"NoRecipientLosesItsOriginFirst",
         QStringLiteral("Finner ikke sertifikatfilen — fra innstillingene"),
         width(QStringLiteral("Finner ikke sertifikatfilen")), "Finner ikke sertifikatfilen"},
        {"NoRecipientShortened", QStringLiteral("Finner ikke sertifikatfilen — fra innstillingene"),
         width(QStringLiteral("Finner ikke…")), "Finner ikke…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = FitRecipientText(c.text, metrics, c.width);
        EXPECT_EQ(shown, c.shown);
        // The width holds for each line by itself, so recipient and notices are measured apart.
        for (const QString& line : shown.split(u'\n')) {
            EXPECT_LE(width(line), c.width) << line.toStdString();
        }
    }
}

// From the line's least width up, every width shows "Til:", whole words of the
// name from its start, and the dates.
TEST(RecipientFitTest, TheRecipientAndItsDatesShowAtEveryWidthFromTheLeast)
{
    const QFontMetrics metrics(QApplication::font());
    const QString text = kBank + kBankDetails + "\nSvak nøkkel (1024 bit)";
    const QString name = QStringLiteral("Sparebanken Øst ASA – Filmottak");
    const int least = LeastRecipientWidth(text, metrics, 200);
    // The least width has room for the first word of the name, the ellipsis and the dates, and one
    // pixel more. The limit of 200 does not come into play here.
    EXPECT_EQ(least, metrics.horizontalAdvance("Til: Sparebanken… (gyldig til 14.12.2028)") + 1);
    // The last argument is an upper limit counted in average characters: with 10 the result is ten
    // of them, though the text needs more.
    EXPECT_EQ(LeastRecipientWidth(text, metrics, 10), metrics.averageCharWidth() * 10);
    // Steps of three pixels, ending beyond the width of both lines laid side by side, so the
    // shortened and the full name are both met.
    for (int width = least; width <= metrics.horizontalAdvance(text) + 20; width += 3) {
        SCOPED_TRACE(width);
        const QStringList lines = FitRecipientText(text, metrics, width).split(u'\n');
        // The notice gives a second line at every width; the check also guards lines[1] below.
        ASSERT_EQ(lines.size(), 2);
        const QString& first = lines[0];
        EXPECT_LE(metrics.horizontalAdvance(first), width);
        ASSERT_TRUE(first.startsWith(QStringLiteral("Til: Sparebanken"))) << first.toStdString();
        const qsizetype dates = first.indexOf(QStringLiteral(" (gyldig til 14.12.2028)"));
        ASSERT_GT(dates, 0) << first.toStdString();
        // "Til: " is five characters, so the name runs from position 5 to where the dates begin.
        QString shownName = first.mid(5, dates - 5);
        if (shownName.endsWith(QChar(0x2026))) {
            shownName.chop(1);
            // Whole words: what is shown ends where a word of the name ends.
            EXPECT_TRUE(name.startsWith(shownName)) << shownName.toStdString();
            // For "Sparebanken Øst…" 15 characters are left, and position 15 of the name is a
            // space. A cut after "Sparebanken Ø" would also be a beginning of the name, but an "s"
            // follows there.
            EXPECT_EQ(name.at(shownName.size()), u' ') << shownName.toStdString();
        } else {
            EXPECT_EQ(shownName, name);
        }
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Svak"))) << lines[1].toStdString();
    }
}

} // namespace
} // namespace parcelock
