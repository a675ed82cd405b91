// The words of the window's question about a changed recipient and of its
// refusal of a certificate that the administrator has not pinned.

#include "ui_test_support.h"

#include "dated_certificate.h"
#include "ui/recipient_change.h"
#include "ui/recipient_text.h"

#include <gtest/gtest.h>

namespace parcelock::test {
namespace {

const CertificateIdentity kBefore{std::string(60, 'a') + "1234", "Banken ASA", "Banken CA 1", "01",
                                  NoonUtc(2025, 6, 30)};
const CertificateIdentity kNow{"3f2a91c0" + std::string(56, 'b'), "Banken ASA", "Banken CA 2", "02",
                               NoonUtc(2027, 6, 30)};

TEST(RecipientChange, QuestionNamesBothRecipientsAndWhyItMatters)
{
    const QString question = ChangedRecipientQuestion(kBefore, kNow);
    const qsizetype before = question.indexOf(QStringLiteral("Banken CA 1"));
    const qsizetype now = question.indexOf(QStringLiteral("Banken CA 2"));
    ASSERT_GE(before, 0) << question.toStdString();
    ASSERT_GT(now, before) << "the old recipient comes first";
    EXPECT_TRUE(question.contains(FormatCertificateDay(kBefore.notAfter)));
    EXPECT_TRUE(question.contains(FormatCertificateDay(kNow.notAfter)));
    EXPECT_EQ(question.count(QStringLiteral("Banken ASA")), 2);
    // The start of each fingerprint, grouped, and no more of it.
    EXPECT_TRUE(question.contains(QStringLiteral("AAAA AAAA AAAA AAAA ...")));
    EXPECT_TRUE(question.contains(QStringLiteral("3F2A 91C0 BBBB BBBB ...")));
    EXPECT_FALSE(question.contains(QStringLiteral("1234")));
    EXPECT_TRUE(question.contains(QStringLiteral("bank fornyer")));
    EXPECT_TRUE(question.contains(QStringLiteral("noen andre")));
    EXPECT_TRUE(question.endsWith(u'?'));
}

TEST(RecipientChange, NameMissingReadsAsPlaceholder)
{
    CertificateIdentity nameless = kNow;
    nameless.subject.clear();
    nameless.issuer.clear();
    EXPECT_EQ(ChangedRecipientQuestion(kBefore, nameless).count(QStringLiteral("(uten navn)")), 2);
}

TEST(RecipientChange, RefusalSaysWhoToAskAndShowsBothFingerprints)
{
    RecipientPin pin;
    pin.present = true;
    pin.file = "/etc/parcelock/Parcelock.INI";
    pin.fingerprint = kBefore.fingerprint;
    pin.value = kBefore.fingerprint;
    const QString refusal = NotPinnedMessage(kNow, pin);
    EXPECT_TRUE(refusal.contains(QStringLiteral("administratoren"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QString::fromStdString(GroupedFingerprint(kNow.fingerprint))));
    EXPECT_TRUE(refusal.contains(QString::fromStdString(GroupedFingerprint(pin.fingerprint))));
    EXPECT_TRUE(refusal.contains(QStringLiteral("/etc/parcelock/Parcelock.INI")));

    pin.fingerprint.clear();
    pin.value = "3F:2A";
    const QString invalid = NotPinnedMessage(kNow, pin);
    EXPECT_TRUE(invalid.contains(QStringLiteral("«3F:2A»"))) << invalid.toStdString();
    EXPECT_TRUE(invalid.contains(QStringLiteral("administratoren")));
}

TEST(RecipientChange, TipShowsTheWholeFingerprintGrouped)
{
    EXPECT_EQ(FingerprintTip(kNow.fingerprint),
              QStringLiteral("Fingeravtrykk (SHA-256): 3F2A 91C0") +
                  QStringLiteral(" BBBB").repeated(14));
}

} // namespace
} // namespace parcelock::test
