// The words of the window's question about a changed recipient and of its
// refusal of a certificate that the administrator has not pinned.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "dated_certificate.h"
#include "ui/recipient_change.h"
#include "ui/recipient_text.h"

#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace parcelock::test {
namespace {

// Compares two certificate identities, the recipient used before and the one offered now, and
// checks the texts built from them: the question, its box, the refusal and the tooltip. The first
// tests call the text functions directly with kBefore and kNow, which share a subject and differ
// in issuer, end day and fingerprint, so a text that is found can be traced to one of them. The
// last test drives the window through two runs with real certificates copied in turn to one file
// name, and reads the boxes a ScriptedSeam collected.
const CertificateIdentity kBefore{std::string(60, 'a') + "1234", "Banken ASA", "Banken CA 1", "01",
                                  NoonUtc(2025, 6, 30)};
// Both fingerprints are 64 characters long, 60 + 4 and 8 + 56. The telling part stands at the end
// of kBefore and at the start of kNow: "1234" shows that the former was printed to its end, "3F2A"
// where the latter begins.
const CertificateIdentity kNow{"3f2a91c0" + std::string(56, 'b'), "Banken ASA", "Banken CA 2", "02",
                               NoonUtc(2027, 6, 30)};

TEST(RecipientChange, QuestionNamesBothRecipientsAndWhyItMatters)
{
    const QString question = ChangedRecipientQuestion(kBefore, kNow);
    // The subject is the same for both, so the issuers show which recipient is named where.
    const qsizetype before = question.indexOf(QStringLiteral("Banken CA 1"));
    const qsizetype now = question.indexOf(QStringLiteral("Banken CA 2"));
    // indexOf gives -1 for a text it does not find, and every real position is greater than that.
    // The order below means something once the first issuer is known to be there.
    ASSERT_GE(before, 0) << question.toStdString();
    ASSERT_GT(now, before) << "the old recipient comes first";
    EXPECT_TRUE(question.contains(FormatCertificateDay(kBefore.notAfter)));
    EXPECT_TRUE(question.contains(FormatCertificateDay(kNow.notAfter)));
    // Once for each recipient, as they share the subject.
    EXPECT_EQ(question.count(QStringLiteral("Banken ASA")), 2);
    // The start of each fingerprint, grouped, and no more of it.
    EXPECT_TRUE(question.contains(QStringLiteral("AAAA AAAA AAAA AAAA ...")));
    EXPECT_TRUE(question.contains(QStringLiteral("3F2A 91C0 BBBB BBBB ...")));
    // The last group of kBefore's fingerprint. It survives grouping in fours, because 60 digits
    // stand before it, so a fingerprint printed whole would be caught here.
    EXPECT_FALSE(question.contains(QStringLiteral("1234")));
    EXPECT_TRUE(question.contains(QStringLiteral("bank fornyer")));
    EXPECT_TRUE(question.contains(QStringLiteral("noen andre")));
    EXPECT_TRUE(question.endsWith(u'?'));
}

// Expected exactly when the new certificate is the older one, both in the prompt built directly
// and in the box of a real run.
const QString kNoRenewal = QStringLiteral("ingen fornyelse");

TEST(RecipientChange, BoxSaysHowToCheckAndWhenTheNewOneIsOlder)
{
    const struct {
        const char* name;
        std::int64_t beforeFrom, beforeTo, nowFrom, nowTo;
        // Either end moving back is enough. IssuedEarlier ends later (2027 after 2026) but starts
        // in 2023 instead of 2024; EndsEarlier starts later but ends in 2025 instead of 2026. Both
        // count as older.
        bool older;
    } cases[] = {
        {"Renewed", NoonUtc(2024, 1, 1), NoonUtc(2026, 1, 1), NoonUtc(2025, 12, 1),
         NoonUtc(2027, 12, 1), false},
        {"IssuedEarlier", NoonUtc(2024, 1, 1), NoonUtc(2026, 1, 1), NoonUtc(2023, 1, 1),
         NoonUtc(2027, 1, 1), true},
        {"EndsEarlier", NoonUtc(2024, 1, 1), NoonUtc(2026, 1, 1), NoonUtc(2024, 6, 1),
         NoonUtc(2025, 6, 1), true},
        // What an earlier version remembered has no first valid day: the end decides.
        {"IssueDayNotRemembered", kUnknownMoment, NoonUtc(2026, 1, 1), NoonUtc(2020, 1, 1),
         NoonUtc(2027, 1, 1), false},
        {"IssueDayNotRememberedEndsEarlier", kUnknownMoment, NoonUtc(2026, 1, 1),
         NoonUtc(2020, 1, 1), NoonUtc(2025, 1, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so that no dates carry over from the case before.
        CertificateIdentity before = kBefore;
        before.notBefore = c.beforeFrom;
        before.notAfter = c.beforeTo;
        CertificateIdentity now = kNow;
        now.notBefore = c.nowFrom;
        now.notAfter = c.nowTo;
        EXPECT_EQ(IsOlderCertificate(before, now), c.older);

        const Prompt box = ChangedRecipientPrompt(before, now);
        EXPECT_EQ(box.kind, PromptKind::Question);
        EXPECT_EQ(box.defaultAnswer, Answer::No);
        // The question as it is, with how to check it before its last paragraph.
        const QString question = ChangedRecipientQuestion(before, now);
        // left(last) stops before the blank line and mid(last) begins with it. The two checks
        // together let the box add text at that one place and nowhere else.
        const qsizetype last = question.lastIndexOf(QStringLiteral("\n\n"));
        EXPECT_TRUE(box.text.startsWith(question.left(last))) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(question.mid(last))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("fingeravtrykket banken har gitt deg")));
        EXPECT_EQ(box.text.contains(kNoRenewal), c.older) << box.text.toStdString();
        // Both fingerprints whole, where they can be copied.
        EXPECT_TRUE(
            box.detail.contains(QString::fromStdString(GroupedFingerprint(kBefore.fingerprint))))
            << box.detail.toStdString();
        EXPECT_TRUE(
            box.detail.contains(QString::fromStdString(GroupedFingerprint(kNow.fingerprint))));
        // The end of the earlier fingerprint must come before the start of the new one. Both were
        // found just above, so neither position can be -1.
        EXPECT_LT(box.detail.indexOf(QStringLiteral("1234")),
                  box.detail.indexOf(QStringLiteral("3F2A")))
            << "the one used before comes first";
    }
}

TEST(RecipientChange, NameMissingReadsAsPlaceholder)
{
    // kBefore keeps its names, so both placeholders counted below come from this identity: one for
    // the subject, one for the issuer.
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

    // An empty fingerprint beside a value that is not empty is a pin whose text gave no
    // fingerprint. The message then quotes the text itself, so that the administrator can find it.
    pin.fingerprint.clear();
    pin.value = "3F:2A";
    const QString invalid = NotPinnedMessage(kNow, pin);
    EXPECT_TRUE(invalid.contains(QStringLiteral("«3F:2A»"))) << invalid.toStdString();
    EXPECT_TRUE(invalid.contains(QStringLiteral("administratoren")));
}

TEST(RecipientChange, TipShowsTheWholeFingerprintGrouped)
{
    // 64 digits make 16 groups of four in capitals: 3F2A, 91C0 and 14 times BBBB for the 56 digits
    // left.
    EXPECT_EQ(FingerprintTip(kNow.fingerprint),
              QStringLiteral("Fingeravtrykk (SHA-256): 3F2A 91C0") +
                  QStringLiteral(" BBBB").repeated(14));
}

// Through the window: the certificate remembered by a run is compared with
// the one the file holds at the next, the dates read back from the file of
// known recipients.
class ChangedRecipientWindowTest : public RecipientDialogTest {
protected:
    static void SetUpTestSuite()
    {
        // Comes first, because the certificates below are written to s_certDir.
        RecipientDialogTest::SetUpTestSuite();
        // The two share subject and issuer and differ in dates and key. Their periods overlap from
        // June 2025 to January 2034.
        s_older = new TestCertificate(
            MakeDatedCertificate(s_certDir->path(), "older", "/CN=Banken ASA", "Banken CA",
                                 NoonUtc(2024, 1, 1), NoonUtc(2034, 1, 1), KeyKind::RsaOwnKey));
        s_newer = new TestCertificate(
            MakeDatedCertificate(s_certDir->path(), "newer", "/CN=Banken ASA", "Banken CA",
                                 NoonUtc(2025, 6, 1), NoonUtc(2035, 6, 1), KeyKind::RsaOwnKey));
    }
    static void TearDownTestSuite()
    {
        delete s_older;
        delete s_newer;
        s_older = s_newer = nullptr;
        RecipientDialogTest::TearDownTestSuite();
    }

    QString Path(const char* name) const { return dir().filePath(QString::fromUtf8(name)); }

    void Offer(const TestCertificate& certificate) const
    {
        // QFile::copy does not overwrite, so the old file has to go first. The name stays the
        // same, so the settings keep naming one path while the certificate behind it changes.
        QFile::remove(Path("bank.cer"));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(certificate.der), Path("bank.cer")));
    }

    std::vector<Prompt> Run(const char* target, const std::vector<Answer>& answers)
    {
        // A seam for each run keeps its boxes apart from those of other runs. The answers are
        // queued before the run starts, and the boxes are returned by value because the seam ends
        // with this call.
        ScriptedSeam seam;
        for (Answer answer : answers) {
            seam.AnswerBox(answer);
        }
        dialog().SourceCombo()->setEditText(Path("s"));
        dialog().TargetCombo()->setEditText(Path(target));
        RunToEnd();
        return seam.boxes();
    }

    static TestCertificate* s_older;
    static TestCertificate* s_newer;
};

TestCertificate* ChangedRecipientWindowTest::s_older = nullptr;
TestCertificate* ChangedRecipientWindowTest::s_newer = nullptr;

TEST_F(ChangedRecipientWindowTest, GoingBackIsToldRenewalIsNot)
{
    const struct {
        const char* name;
        TestCertificate** first;
        TestCertificate** then;
        bool older;
    } cases[] = {
        {"Renewed", &s_older, &s_newer, false},
        {"GoingBack", &s_newer, &s_older, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already called SetUp for the test and calls TearDown after it, so a case
        // begins with TearDown to keep the pairs balanced.
        TearDown();
        SetUp();
        // With known recipients left from the case before, the first run would have something to
        // compare with and could ask.
        for (const char* name : {kKnownRecipientsFileName, "first.encrypt", "second.encrypt"}) {
            QFile::remove(Path(name));
        }
        WriteSettings(
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(Path("bank.cer")));
        WriteFile(Path("s").toStdString(), "plain data");
        Offer(**c.first);
        OpenDialog();
        const std::vector<Prompt> first = Run("first.encrypt", {Answer::Ok});
        ASSERT_EQ(first.size(), 1u);
        ASSERT_TRUE(first[0].text.startsWith(QStringLiteral("Kryptering avsluttet")))
            << "the first use asks nothing: " << first[0].text.toStdString();

        Offer(**c.then);
        // A target of its own, so the answer No can only meet the question about the recipient,
        // not one about replacing a file.
        const std::vector<Prompt> boxes = Run("second.encrypt", {Answer::No});
        ASSERT_EQ(boxes.size(), 1u);
        const Prompt& box = boxes.front();
        EXPECT_EQ(box.defaultAnswer, Answer::No);
        EXPECT_EQ(box.text.contains(kNoRenewal), c.older) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("fingeravtrykket banken har gitt deg")));
        EXPECT_TRUE(box.detail.contains(
            QString::fromStdString(GroupedFingerprint(FingerprintOf(**c.first)))))
            << box.detail.toStdString();
        EXPECT_TRUE(box.detail.contains(
            QString::fromStdString(GroupedFingerprint(FingerprintOf(**c.then)))));
        // The first run wrote another file, so this one's absence shows that No stopped the second
        // run.
        EXPECT_FALSE(QFile::exists(Path("second.encrypt")));
    }
}

} // namespace
} // namespace parcelock::test
