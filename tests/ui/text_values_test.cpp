// Values go into the window's texts as they are: a name, a path or a setting
// that holds "%1", "%s" or "%%" is never read as a placeholder, and never
// moves another value out of its place.

#include "ui/recipient_change.h"
#include "ui/run_log_text.h"

#include <gtest/gtest.h>

namespace parcelock::test {
namespace {

CertificateIdentity Identity(const char* subject, const char* issuer, const char* fingerprint)
{
    CertificateIdentity identity;
    identity.subject = subject;
    identity.issuer = issuer;
    identity.fingerprint = fingerprint;
    identity.notAfter = kUnknownMoment;
    return identity;
}

TEST(TextValuesTest, PlaceholdersInValuesStayAsWritten)
{
    const CertificateIdentity before = Identity("A %2 B", "%1", "00112233445566778899");
    const CertificateIdentity now = Identity("%9 %%", "%n %s %d", "aabbccddeeff00112233");
    const QString question = ChangedRecipientQuestion(before, now);
    EXPECT_TRUE(question.contains(QStringLiteral("Før: A %2 B, utstedt av %1, gyldig til ")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Nå: %9 %%, utstedt av %n %s %d, gyldig til ")))
        << question.toStdString();

    RecipientPin pin;
    pin.present = true;
    pin.file = "/etc/%3/defaults.ini";
    pin.value = "%1%2";
    EXPECT_EQ(NotPinnedMessage(now, pin),
              QStringLiteral("Administratorens innstilling RecipientFingerprint i "
                             "/etc/%3/defaults.ini er ikke et gyldig fingeravtrykk: «%1%2».\n\n"
                             "Ingen fil kan krypteres før den er rettet. Spør administratoren."));

    EXPECT_EQ(TargetNotStartedLine(QStringLiteral("/data/%1 og %2.encrypt")),
              QStringLiteral("Krypteringen ble ikke startet: «/data/%1 og %2.encrypt» finnes "
                             "allerede, og du svarte Nei til å erstatte den."));
}

} // namespace
} // namespace parcelock::test
