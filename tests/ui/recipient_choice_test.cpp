// Choosing a recipient checks the file at once: what no run could use is
// refused in place with the run's own reason, dates outside today are asked
// about (Nei keeps the choice before), and only a certificate that passes is
// stored and shown.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "dated_certificate.h"
#include "trust/recipient_trust.h"
#include "ui/failure_help.h"
#include "ui/recipient_line.h"

#include <QByteArray>
#include <QDateTime>

#include <functional>
#include <string>
#include <vector>

namespace parcelock::test {
namespace {

// The sentence a run's failure box gives for the certificate file at path.
QString RunsReason(const QString& path)
{
    // Loads the file through the real loader, so the expected sentence follows from the status
    // found rather than from a text kept here. A file that loads would give no reason to compare
    // with, hence the check on Ok.
    const Status status = LoadRecipient({path.toStdString(), ""}).result.status;
    EXPECT_NE(status, Status::Ok) << path.toStdString();
    return HelpText(status, false);
}

class RecipientChoiceTest : public RecipientDialogTest {
protected:
    static void SetUpTestSuite()
    {
        RecipientDialogTest::SetUpTestSuite();
        // The dates count from the moment of the test, so the certificate has expired whenever it
        // runs: valid from three years ago to one year ago, with a year taken as 365 * 86400 =
        // 31,536,000 seconds.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        const std::int64_t year = std::int64_t{365} * 86400;
        s_expired = new TestCertificate(
            MakeDatedCertificate(s_certDir->path(), "expired", "/CN=Gammel Bank ASA", "Gammel CA",
                                 now - 3 * year, now - year, KeyKind::RsaOwnKey));
        s_other = new TestCertificate(
            MakeCertificate(s_certDir->path(), "other", KeyKind::RsaOwnKey, "/CN=Ny Bank ASA"));
        // Ed25519 is a signature scheme: such a key cannot encrypt to anyone.
        s_signingOnly = new TestCertificate(
            MakeCertificate(s_certDir->path(), "ed", KeyKind::Ed25519, "/CN=Signering"));
    }
    static void TearDownTestSuite()
    {
        delete s_expired;
        delete s_other;
        delete s_signingOnly;
        s_expired = s_other = s_signingOnly = nullptr;
        // Last, in the reverse order of the set-up, since the certificates were made in the base
        // suite's folder.
        RecipientDialogTest::TearDownTestSuite();
    }

    static TestCertificate* s_expired;
    static TestCertificate* s_other;
    static TestCertificate* s_signingOnly;
};

TestCertificate* RecipientChoiceTest::s_expired = nullptr;
TestCertificate* RecipientChoiceTest::s_other = nullptr;
TestCertificate* RecipientChoiceTest::s_signingOnly = nullptr;

TEST_F(RecipientChoiceTest, OnlyACertificateThatPassesReplacesTheChoice)
{
    const QString payment = dir().filePath(QStringLiteral("betaling.txt"));
    WriteFile(payment.toStdString(), "NO1234;Kari Nordmann;1500,00\n");
    // The case Good takes s_other with no lines from the administrator. PinnedAway and
    // KeyBelowItsMinimum offer the same file, so their refusals come from the administrator's line
    // alone.
    const struct {
        const char* name;
        // Called when its case runs, to fill the [System] section of the defaults file.
        std::function<std::string()> defaults; // the administrator's lines
        QString chosen;
        std::vector<Answer> answers;
        // Chooses between the two sets of checks at the end: the new file in settings, run and
        // line, or the old one in all three.
        bool stored;
        QString boxHas; // in the only box; empty: no box
        bool question;  // the box asks, Nei by default
    } cases[] = {
        // What a run would say of them: the help for the status the load gives.
        {"PaymentFile",
         [] { return std::string(); },
         payment,
         {Answer::Ok},
         false,
         RunsReason(payment),
         false},
        {"NotRsaNorEc",
         [] { return std::string(); },
         Q(s_signingOnly->der),
         {Answer::Ok},
         false,
         RunsReason(Q(s_signingOnly->der)),
         false},
        {"ExpiredNei",
         [] { return std::string(); },
         Q(s_expired->der),
         {Answer::No},
         false,
         QStringLiteral("Sertifikatet er utløpt"),
         true},
        {"ExpiredJa",
         [] { return std::string(); },
         Q(s_expired->der),
         {Answer::Yes},
         true,
         QStringLiteral("Sertifikatet er utløpt"),
         true},
        {"PinnedAway",
         [] { return "RecipientFingerprint=" + GroupedFingerprint(FingerprintOf(*s_recipient)); },
         Q(s_other->der),
         {Answer::Ok},
         false,
         QStringLiteral("Spør administratoren"),
         false},
        {"KeyBelowItsMinimum",
         [] { return std::string("MinimumRsaBits=16384"); },
         Q(s_other->der),
         {Answer::Ok},
         false,
         QStringLiteral("IT-avdelingen krever minst 16384 bit"),
         false},
        {"Good", [] { return std::string(); }, Q(s_other->der), {}, true, QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is already set up when the test begins, so each case tears down first and
        // then starts with a new window.
        TearDown();
        SetUp();
        // The defaults and the user's settings are both in place before the window opens, so it
        // starts with s_recipient as the choice to keep or replace.
        const std::string defaults = dir().filePath(QStringLiteral("defaults.INI")).toStdString();
        WriteFile(defaults, "[System]\n" + c.defaults() + "\n");
        UseDefaultSettings({defaults});
        WriteSettings(QStringLiteral("CertificateFile=%1\n").arg(Q(s_recipient->der)));
        OpenDialog();
        // Taken after opening, so that what the window itself may write at the start is not
        // counted as a change made by the choice.
        const QByteArray settingsBefore = SettingsBytes();
        const QString lineBefore = dialog().RecipientLineWidget()->Text();

        ScriptedSeam seam;
        // The answers are queued before the call, since the file dialog and the box both come up
        // inside OnChooseRecipient.
        seam.AnswerFileDialog(c.chosen);
        for (Answer answer : c.answers) {
            seam.AnswerBox(answer);
        }
        dialog().OnChooseRecipient();

        // Stops the case when the count is wrong, because front() on an empty list is undefined.
        ASSERT_EQ(seam.boxes().size(), c.boxHas.isEmpty() ? 0u : 1u);
        if (!c.boxHas.isEmpty()) {
            const Prompt& box = seam.boxes().front();
            EXPECT_TRUE(box.text.contains(c.boxHas)) << box.text.toStdString();
            // A certificate outside its dates is the user's to decide, so it is a question; the
            // other refusals leave nothing to answer and are notices with the critical icon.
            EXPECT_EQ(box.kind, c.question ? PromptKind::Question : PromptKind::Notice);
            if (c.question) {
                EXPECT_EQ(box.defaultAnswer, Answer::No);
            } else {
                EXPECT_EQ(box.icon, QMessageBox::Critical);
                // Says which file, and that nothing changed.
                EXPECT_TRUE(box.text.contains(u'«' + c.chosen + u'»')) << box.text.toStdString();
                EXPECT_TRUE(box.text.contains(QStringLiteral("samme som før")));
            }
        }
        const QString line = dialog().RecipientLineWidget()->Text();
        if (c.stored) {
            // The choice has to reach three places that could drift apart: the settings file, the
            // run's own value and the line on screen.
            EXPECT_TRUE(SettingsBytes().contains(c.chosen.toUtf8())) << SettingsBytes().data();
            EXPECT_EQ(dialog().Run().CertificateFile(), c.chosen);
            EXPECT_NE(line, lineBefore);
        } else {
            // The whole file is compared, not just the one key, so even a rewrite with the same
            // certificate and other bytes would fail.
            EXPECT_EQ(SettingsBytes(), settingsBefore);
            EXPECT_EQ(dialog().Run().CertificateFile(), Q(s_recipient->der));
            EXPECT_EQ(line, lineBefore);
        }
    }
}

} // namespace
} // namespace parcelock::test
