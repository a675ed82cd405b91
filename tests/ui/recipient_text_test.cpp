// The words the window finds for each state of the recipient certificate.

#include "ui_test_support.h"

#include "dated_certificate.h"
#include "ui/recipient_text.h"
#include "ui/failure_help.h"
#include "ui/resource_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace parcelock::test {
namespace {

// Checks the Norwegian text, warning state, question and tooltip that ViewRecipient derives from a
// loaded certificate and a given moment. Small builders make a RecipientLoad, either from complete
// facts or from a failure status, and tables of cases compare the resulting RecipientView with
// literal strings. The moment is passed in as a number, so no expectation here depends on the day
// the tests run. The last test covers the functions that add notices to a finished view, which
// change its text and tooltip together.
const std::int64_t kFrom = NoonUtc(2025, 1, 2);
// The validity period includes both ends: the table below expects this very second to count as
// valid and the next one as expired. Changing either date means changing the days written out in
// the expected strings.
const std::int64_t kUntil = NoonUtc(2026, 12, 31);

// The key type and size stay at their defaults, which must not count as a weak key, or the cases
// that expect no warning would fail.
RecipientFacts UsableFacts(bool fromDiscovery, int certificatesInFile = 1)
{
    RecipientFacts info;
    info.path = fromDiscovery ? "/start/kari.cer" : "/home/kari/mottaker.pem";
    // Selects the origin phrase: true gives "fra startmappen", false gives "fra innstillingene".
    info.fromDiscovery = fromDiscovery;
    info.subject = "Kari Nordmann";
    info.issuer = "Test CA";
    info.notBefore = kFrom;
    info.notAfter = kUntil;
    info.certificatesInFile = certificatesInFile;
    // 16 distinct digits plus 48 repeated ones make 64 hex digits, the length of a SHA-256 hash.
    // The distinct start lets the tooltip test see the order, the grouping and the change to upper
    // case.
    info.fingerprintSha256 = "0123456789abcdef" + std::string(48, 'e');
    return info;
}

// Leaves the load's result at its default, which the view must take as success; usability is then
// decided without any failure status.
RecipientLoad Loaded(const RecipientFacts& facts)
{
    RecipientLoad load;
    load.recipient = Recipient(facts);
    return load;
}

RecipientLoad Usable(bool fromDiscovery, int certificatesInFile = 1)
{
    return Loaded(UsableFacts(fromDiscovery, certificatesInFile));
}

// Builds a failed load that still carries a recipient, because the view needs the path and the
// origin to word the failure. An empty path stands for no file at all, so the tooltip then has no
// "Fil:" line.
RecipientLoad Problem(Status status, bool fromDiscovery, std::string path = {},
                      std::string message = "Engine says why.\n")
{
    RecipientLoad load;
    load.result = {status, std::move(message)};
    RecipientFacts facts;
    facts.path = std::move(path);
    facts.fromDiscovery = fromDiscovery;
    load.recipient = Recipient(facts);
    return load;
}

struct Case {
    const char* name;
    RecipientLoad load;
    std::int64_t now;
    QString text;
    bool usable;
    // Rows with a failed load expect Valid here: the failure alone makes them unusable, and their
    // dates are not judged.
    RecipientDates dates;
    QString question; // empty: none
};

TEST(RecipientTextTest, EachStateHasItsLineColourAndQuestion)
{
    const std::int64_t midway = NoonUtc(2026, 6, 1);
    RecipientFacts withoutName = UsableFacts(false);
    // An empty subject must give the placeholder "(uten navn)" and leave the certificate usable.
    withoutName.subject.clear();
    const RecipientLoad unnamed = Loaded(withoutName);
    const QString kari = QStringLiteral("Til: Kari Nordmann (gyldig til 31.12.2026)");
    const QString issuer = QStringLiteral(", utstedt av Test CA");
    // Both ends of the period are tested one second apart: kUntil is Valid and kUntil + 1 is
    // Expired, kFrom is Valid and kFrom - 1 is NotYetValid. A certificate outside its dates stays
    // usable but brings a question, while a failed load is unusable and brings none.
    // CertificateNotFound has two wordings, chosen by whether the file was searched for or named
    // in the settings.
    const std::vector<Case> cases{
        {"FromSettings",
         Usable(false),
         midway,
         kari + " — fra innstillingene" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        {"FromStartFolder",
         Usable(true),
         midway,
         kari + " — fra startmappen" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        {"FirstOfSeveralInAPemFile",
         Usable(false, 3),
         midway,
         kari + " — fra innstillingene (første av 3 sertifikater i filen)" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        {"LastSecondStillValid",
         Usable(false),
         kUntil,
         kari + " — fra innstillingene" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        {"FirstSecondValid",
         Usable(false),
         kFrom,
         kari + " — fra innstillingene" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        // The warning stands after the recipient, never in the name's place.
        {"Expired", Usable(false), kUntil + 1,
         kari + " — fra innstillingene" + issuer + "\nSertifikatet er utløpt", true,
         RecipientDates::Expired,
         "Sertifikatet er utløpt: Kari Nordmann (utstedt av Test CA) var gyldig til "
         "31.12.2026.\nBe mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».\nVil du kryptere likevel?"},
        {"NotYetValid", Usable(true), kFrom - 1,
         "Til: Kari Nordmann (gyldig fra 02.01.2025) — fra startmappen, utstedt av Test CA\n"
         "Sertifikatet er ikke gyldig ennå",
         true, RecipientDates::NotYetValid,
         "Sertifikatet er ikke gyldig ennå: Kari Nordmann (utstedt av Test CA) er gyldig fra "
         "02.01.2025.\nBe mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».\nVil du kryptere likevel?"},
        {"NoName",
         unnamed,
         midway,
         "Til: (uten navn) (gyldig til 31.12.2026) — fra innstillingene" + issuer,
         true,
         RecipientDates::Valid,
         {}},
        {"NoneInStartFolder",
         Problem(Status::CertificateNotFound, true),
         midway,
         "Fant ingen .cer-fil i startmappen",
         false,
         RecipientDates::Valid,
         {}},
        {"NamedFileMissing",
         Problem(Status::CertificateNotFound, false, "/gone.cer"),
         midway,
         "Finner ikke sertifikatfilen — fra innstillingene",
         false,
         RecipientDates::Valid,
         {}},
        {"SeveralInStartFolder",
         Problem(Status::CertificateSeveral, true),
         midway,
         "Flere .cer-filer i startmappen: velg én",
         false,
         RecipientDates::Valid,
         {}},
        {"Unreadable",
         Problem(Status::CertificateUnreadable, true, "/start/x.cer"),
         midway,
         "Sertifikatet kan ikke leses — fra startmappen",
         false,
         RecipientDates::Valid,
         {}},
        {"NotRsa",
         Problem(Status::CertificateNotRsa, false, "/ec.pem"),
         midway,
         "Sertifikatets nøkkeltype støttes ikke — fra innstillingene",
         false,
         RecipientDates::Valid,
         {}},
        {"NotForEncryption",
         Problem(Status::CertificateNotForEncryption, false, "/signing.cer"),
         midway,
         "Sertifikatet kan ikke brukes til kryptering — fra innstillingene",
         false,
         RecipientDates::Valid,
         {}},
        // A failure of another kind (here: an exception inside) is still a failure.
        {"FailedOtherwise",
         Problem(Status::Internal, false, "/odd.cer"),
         midway,
         "Sertifikatet kan ikke leses — fra innstillingene",
         false,
         RecipientDates::Valid,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecipientView view = ViewRecipient(c.load, c.now);
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.usable, c.usable);
        EXPECT_EQ(view.dates, c.dates);
        EXPECT_EQ(view.question, c.question);
        // The warning is derived, not stored in the table: an expired certificate warns although
        // it is usable, and a failed load warns although its dates say Valid.
        EXPECT_EQ(view.warning(), !c.usable || c.dates != RecipientDates::Valid);
    }
}

// An unusable certificate's tooltip says what to do, in Norwegian, before the file
// and the engine's English reason; a usable one's names its fingerprint.
TEST(RecipientTextTest, TooltipHoldsTheLineTheFileTheFingerprintAndWhyARunWouldFail)
{
    // The final newline is deliberate: the expected tooltip lines lack it, so the view has to trim
    // the message before joining.
    const QString why = QStringLiteral("Error opening certificate file. Not an RSA key.\n");
    struct TipCase {
        const char* name;
        RecipientLoad load;
        QStringList lines; // after the line itself
    };
    // In the last case the escape character must appear as the four visible characters \x1b and
    // the newline inside the path as \x0a, so "\\x0ab.cer" reads as \x0a followed by b.cer. A raw
    // newline would split the path over two tooltip lines. The newline ending the message is
    // dropped instead of escaped.
    const std::vector<TipCase> cases{
        {"Usable",
         Usable(false),
         {"Fil: /home/kari/mottaker.pem",
          "Fingeravtrykk (SHA-256): 0123 4567 89AB CDEF EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE "
          "EEEE EEEE EEEE EEEE"}},
        {"Unusable",
         Problem(Status::CertificateNotRsa, false, "/ec.pem", why.toStdString()),
         {HelpString(HelpSentence::CertificateNotRsa), "Fil: /ec.pem",
          "Error opening certificate file. Not an RSA key."}},
        {"NoFile",
         Problem(Status::CertificateNotFound, true, {}, why.toStdString()),
         {HelpString(HelpSentence::NoCertificateInStartFolder),
          "Error opening certificate file. Not an RSA key."}},
        {"ControlCharactersInTheName",
         Problem(Status::CertificateNotFound, false, "/a\x1b[2J\nb.cer",
                 "Error opening certificate file /a\x1b[2J\nb.cer. No such file or directory\n"),
         {HelpString(HelpSentence::CertificateFileMissing), "Fil: /a\\x1b[2J\\x0ab.cer",
          "Error opening certificate file /a\\x1b[2J\\x0ab.cer. No such file or directory"}},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RecipientView view = ViewRecipient(c.load, NoonUtc(2026, 6, 1));
        // The first line is taken from the view itself, so this checks what follows it; the
        // wording of that line is covered by the state table.
        EXPECT_EQ(view.toolTip, (QStringList{view.text} + c.lines).join(u'\n'));
    }
}

TEST(RecipientTextTest, DaysAreLocalDaysWithTwoDigitDayAndMonth)
{
    struct DayCase {
        std::int64_t moment;
        QString day;
    };
    // The single-digit day and months show the zero padding, as in 05.01.2026, and 29 February
    // covers a leap day.
    const DayCase cases[] = {
        {NoonUtc(2026, 1, 5), "05.01.2026"},
        {NoonUtc(2030, 12, 31), "31.12.2030"},
        {NoonUtc(2024, 2, 29), "29.02.2024"},
    };
    for (const DayCase& c : cases)
        EXPECT_EQ(FormatCertificateDay(c.moment), c.day);
}

// A key shorter than 2048 bits still encrypts, but a notice after the name
// says so (in warning colour) and the tooltip says what to do.
TEST(RecipientTextTest, WeakKeyIsANoticeAfterTheName)
{
    const std::int64_t midway = NoonUtc(2026, 6, 1);
    // 2047 and 2048 pin the limit: 2048 bits is already strong enough.
    const struct {
        int bits;
        bool weak;
    } cases[] = {{512, true}, {2047, true}, {2048, false}, {4096, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        RecipientFacts facts = UsableFacts(false);
        facts.keyType = KeyType::Rsa;
        facts.keyBits = c.bits;
        const RecipientLoad load = Loaded(facts);
        const RecipientView view = ViewRecipient(load, midway);
        // For 512 bits this is a new line reading "Svak nøkkel (512 bit)". The leading newline is
        // part of the check, so the notice must stand on its own line at the very end.
        const QString notice = QStringLiteral("\nSvak nøkkel (%1 bit)").arg(c.bits);
        EXPECT_TRUE(view.usable);
        EXPECT_EQ(view.weakKey, c.weak);
        EXPECT_EQ(view.warning(), c.weak);
        EXPECT_EQ(view.text.endsWith(notice), c.weak) << view.text.toStdString();
        EXPECT_TRUE(view.text.startsWith(QStringLiteral("Til: Kari Nordmann (gyldig til ")));
        EXPECT_EQ(view.toolTip.contains(QStringLiteral("Be mottakeren om et nytt sertifikat")),
                  c.weak);
    }
}

// Notices added after ViewRecipient (a settings file passed over, and any
// other) each take a line of their own after the text, in order, and the
// tooltip still starts with the whole text.
TEST(RecipientTextTest, NoticesFollowTheRecipientAndLeadTheTooltip)
{
    RecipientView view = ViewRecipient(Usable(false), NoonUtc(2026, 6, 1));
    const QString line = view.text;
    // Both pieces are copied before any notice is added, because the calls below change the view
    // in place. The remainder starts with the newline that separates the text from the rest of the
    // tooltip.
    const QString tipAfterLine = view.toolTip.sliced(line.size());
    ASSERT_TRUE(tipAfterLine.startsWith(u'\n'));
    SkippedSettingsFile tooLarge;
    tooLarge.path = "/home/kari/.config/parcelock/Parcelock.INI";
    tooLarge.reason = SkipReason::TooLarge;
    AddSkippedSettings(view, {tooLarge});
    AddRecipientNotice(view, QStringLiteral("Fastsatt av IT"));
    EXPECT_TRUE(view.settingsSkipped);
    EXPECT_TRUE(view.warning());
    EXPECT_EQ(view.text, line + "\nInnstillingsfilen /home/kari/.config/parcelock/Parcelock.INI "
                                "ble ikke brukt: den er større enn 1 MiB\nFastsatt av IT");
    // The notices go between the original line and the old remainder of the tooltip, so appending
    // them at its end would fail here.
    EXPECT_EQ(view.toolTip, view.text + tipAfterLine);

    // An empty list must leave the text as it was and raise no warning. The same inputs as above
    // make the earlier line a fair comparison.
    RecipientView nothingSkipped = ViewRecipient(Usable(false), NoonUtc(2026, 6, 1));
    AddSkippedSettings(nothingSkipped, {});
    EXPECT_EQ(nothingSkipped.text, line);
    EXPECT_FALSE(nothingSkipped.warning());
}

} // namespace
} // namespace parcelock::test
