// The administrator's enforcement in the window: a recipient fixed by IT is
// shown so and cannot be changed there, and a cipher, key transport or key
// that IT does not allow refuses the run with a Norwegian box, the run
// recorded. The administrator's file is a temporary one, never /etc/parcelock.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/support/test_support.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

namespace parcelock::test {
namespace {

using namespace history_column;

// Compared as the whole tooltip of the button and the menu items, but only looked for inside the
// label's tooltip, which begins with the line's own text.
const QString kFixedTip =
    QStringLiteral("Mottakeren er fastsatt av IT-avdelingen og kan ikke endres her.");

// Adds a second certificate to the base fixture, so a test can tell which of two recipients a run
// used. Tests call Open first, since the window and the recipient line are reached through the
// dialog it opens.
class EnforcementWindowTest : public RecipientDialogTest {
protected:
    static void SetUpTestSuite()
    {
        // The base must run first, as the next statement puts the certificate in s_certDir.
        RecipientDialogTest::SetUpTestSuite();
        // A key of its own: a file the user's recipient could open proves nothing.
        s_admin = new TestCertificate(
            MakeCertificate(s_certDir->path(), "admin", KeyKind::RsaOwnKey, "/CN=IT Mottak"));
    }
    static void TearDownTestSuite()
    {
        // Torn down in the reverse order of the set-up, with the pointer cleared so that nothing
        // stale is left between suites.
        delete s_admin;
        s_admin = nullptr;
        RecipientDialogTest::TearDownTestSuite();
    }

    QString Path(const char* name) const { return dir().filePath(QString::fromUtf8(name)); }
    std::string Source() const { return Path("s.dat").toStdString(); }
    std::string Target() const { return Path("s.dat.encrypt").toStdString(); }

    // The administrator's lines ("$ADMIN": the administrator's certificate),
    // and the user's own settings naming the user's recipient.
    void Open(const std::string& administrator)
    {
        // A copy, because the placeholders are replaced in it: "CertificateFile=$ADMIN" becomes
        // "CertificateFile=" followed by the path of s_admin's certificate. The path exists only
        // at run time, so tests cannot write it out themselves.
        std::string lines = administrator;
        for (std::size_t at = lines.find("$ADMIN"); at != std::string::npos;
             at = lines.find("$ADMIN")) {
            // 6 is the length of "$ADMIN". The search starts again from the front, so it ends only
            // because the inserted path does not itself hold the placeholder.
            lines.replace(at, 6, s_admin->der);
        }
        const std::string defaults = Path("defaults.INI").toStdString();
        // The section header is added here, so callers pass bare key lines; an empty string gives
        // a section that enforces nothing.
        WriteFile(defaults, "[System]\n" + lines);
        UseDefaultSettings({defaults});
        // The user's file names s_recipient in every test that calls Open. Where the line then
        // shows IT Mottak, the administrator's setting has won over a real choice and not merely
        // filled a gap.
        WriteSettings(QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n")
                          .arg(Q(s_recipient->der)));
        // The settings and the source are in place before the window opens, since tests read the
        // recipient line straight after Open. The same bytes are expected back when the target is
        // decrypted.
        WriteFile(Source(), "plain data");
        OpenDialog();
        dialog().SourceCombo()->setEditText(Q(Source()));
        dialog().TargetCombo()->setEditText(Q(Target()));
    }

    std::vector<std::string> LastRecord() const
    {
        const std::vector<std::string> lines =
            ReadLatestHistoryLines(dir().path().toStdString(), 1);
        // Without a history the result is an empty vector, which a caller's check of the column
        // count turns into a plain failure.
        return lines.empty() ? std::vector<std::string>{} : SplitHistoryLine(lines.front());
    }

    RecipientLine& Line() { return *dialog().RecipientLineWidget(); }

    static TestCertificate* s_admin;
};

TestCertificate* EnforcementWindowTest::s_admin = nullptr;

// One row of the table test. An empty box text doubles as the mark of a run that is allowed, and
// every other expectation follows from it.
struct Case {
    const char* name;
    std::string administrator;
    QString line;     // the recipient line's beginning
    QString box;      // the refusal's beginning; empty: the run goes
    const char* text; // in the history's message; "" for a run that went
};

TEST_F(EnforcementWindowTest, WhatItDoesNotAllowIsRefusedInNorwegianAndRecorded)
{
    // Read from the certificate itself, because two of the expected texts quote the key's length.
    const QString bits = QString::number(LoadRecipient({s_recipient->der, ""}).recipient.keyBits());
    // Each run uses DES-EDE3-CBC and RSAES-PKCS1-v1_5, so a row decides the outcome by what it
    // allows. A missing key and an empty one differ: NothingEnforced has no AllowedContentCiphers
    // and the run goes, while NoCipherAllowed has it with no value, which allows none and gives
    // "ingen" in the box.
    const std::vector<Case> cases{
        {"NothingEnforced", "", "Til: Parcelock Test", "", ""},
        {"AllowedChoices",
         "AllowedContentCiphers=DES-EDE3-CBC\nAllowedKeyTransports=RSAES-PKCS1-v1_5\n"
         "MinimumRsaBits=2048\n",
         "Til: Parcelock Test", "", ""},
        {"CipherNotAllowed", "AllowedContentCiphers=AES-256-CBC\n",
         "Ikke tillatt av IT: krypteringsmetoden DES-EDE3-CBC — Til: Parcelock Test",
         "Krypteringsmetoden DES-EDE3-CBC er ikke tillatt på denne maskinen. IT-avdelingen "
         "tillater: AES-256-CBC.\nIngenting ble kryptert.",
         "the content cipher DES-EDE3-CBC is not allowed by AllowedContentCiphers"},
        {"NoCipherAllowed", "AllowedContentCiphers=\n",
         "Ikke tillatt av IT: krypteringsmetoden DES-EDE3-CBC",
         "Krypteringsmetoden DES-EDE3-CBC er ikke tillatt på denne maskinen. IT-avdelingen "
         "tillater: ingen.",
         "is not allowed by AllowedContentCiphers"},
        {"TransportNotAllowed", "AllowedKeyTransports=RSAES-OAEP\n",
         "Ikke tillatt av IT: nøkkeloverføringen RSAES-PKCS1-v1_5",
         "Nøkkeloverføringen RSAES-PKCS1-v1_5 er ikke tillatt på denne maskinen. IT-avdelingen "
         "tillater: RSAES-OAEP.",
         "the key transport RSAES-PKCS1-v1_5 is not allowed by AllowedKeyTransports"},
        {"KeyTooShort", "MinimumRsaBits=16384\n",
         "For kort nøkkel (" + bits + " bit, IT krever minst 16384) — Til: Parcelock Test",
         "Mottakerens RSA-nøkkel er for kort: " + bits +
             " bit. IT-avdelingen krever minst 16384 bit.\nIngenting ble kryptert. Be mottakeren",
         "fewer than MinimumRsaBits=16384"},
        {"ValueThatCannotBeRead", "MinimumRsaBits=2k\n", "Innstillingene fra IT kan ikke leses",
         "Innstillingene som IT-avdelingen har låst, kan ikke leses:\nMinimumRsaBits in ",
         "the administrator's enforcement cannot be read"},
        {"NoRecipientFromIt", "AllowUserRecipient=0\n",
         "Ingen mottaker: IT-avdelingen har ikke valgt noen",
         "Mottakeren skal fastsettes av IT-avdelingen, men IT-avdelingen har ikke valgt noen.",
         "the administrator's settings name none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already set the fixture up before the first row and tears it down
        // after the last, so tearing down first keeps the calls paired while each row gets a new
        // window.
        TearDown();
        SetUp();
        // What an earlier row wrote must not count here: a target left by AllowedChoices would
        // make the refused CipherNotAllowed look as if it had encrypted, and an old history line
        // could pass for this run's record.
        QFile::remove(QString::fromStdString(Target()));
        QFile::remove(dir().filePath(QString::fromLatin1(kHistoryFileName)));
        Open(c.administrator);
        const bool refused = !c.box.isEmpty();
        EXPECT_TRUE(Line().Text().startsWith(c.line)) << Line().Text().toStdString();
        EXPECT_EQ(Line().IsWarning(), refused);

        ScriptedSeam seam;
        // One answer is enough for both outcomes: a finished run shows its summary and a refused
        // one shows only the refusal, with no summary after it.
        seam.AnswerBox(Answer::Ok);
        RunToEnd();

        // Stops the test here if the count is wrong, since the first box is read next.
        ASSERT_EQ(seam.boxes().size(), 1u);
        const Prompt& box = seam.boxes()[0];
        if (refused) {
            EXPECT_TRUE(box.text.startsWith(c.box)) << box.text.toStdString();
            EXPECT_EQ(box.icon, QMessageBox::Critical);
            EXPECT_EQ(dialog().LogListBox()->count(), 0) << "a refused run started its log";
        } else {
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("Kryptering avsluttet")))
                << box.text.toStdString();
        }
        EXPECT_EQ(fs::exists(Target()), !refused);
        const std::vector<std::string> record = LastRecord();
        // Checked before the columns are read by index; a missing record would otherwise be read
        // out of range.
        ASSERT_EQ(record.size(), HistoryColumnNames().size());
        EXPECT_EQ(record[kResult], refused ? "feil" : "ok");
        // For a run that went, the text is empty; find then returns 0, not npos, so the check
        // passes whatever the message says.
        EXPECT_NE(record[kMessage].find(c.text), std::string::npos) << record[kMessage];
    }
}

TEST_F(EnforcementWindowTest, ARecipientFixedByItIsShownSoAndUsedWhateverTheUserChose)
{
    Open("AllowUserRecipient=0\nCertificateFile=$ADMIN\n");
    EXPECT_TRUE(Line().Text().startsWith(QStringLiteral("Til: IT Mottak (gyldig til ")))
        << Line().Text().toStdString();
    // The date between the two checked parts depends on the certificate, so the line is matched on
    // either side of it.
    EXPECT_TRUE(Line().Text().contains(QStringLiteral(") — Fastsatt av IT, ")))
        << Line().Text().toStdString();
    EXPECT_FALSE(Line().IsWarning());
    const QString tip = Line().Label()->toolTip();
    EXPECT_TRUE(tip.startsWith(Line().Text() + u'\n')) << tip.toStdString();
    EXPECT_TRUE(tip.contains(kFixedTip)) << tip.toStdString();

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    // Decrypting with the administrator's key is the real proof: a file encrypted for the user's
    // recipient would fail here, however right the line looked.
    const Decrypted back = DecryptWithOpenSsl(Target(), *s_admin);
    ASSERT_TRUE(back.ok) << "not encrypted for IT's recipient: " << back.error;
    EXPECT_EQ(back.bytes, "plain data");
    EXPECT_EQ(LastRecord()[kName], "IT Mottak");
}

TEST_F(EnforcementWindowTest, NothingThatChangesARecipientFixedByItCanBeUsed)
{
    Open("AllowUserRecipient=0\nCertificateFile=$ADMIN\n");
    // Taken after Open has written the settings, so any later difference comes from the attempts
    // below.
    const QByteArray settings = SettingsBytes();
    QPushButton* chooser = Line().ChooseButton();
    EXPECT_FALSE(chooser->isEnabled());
    EXPECT_EQ(chooser->toolTip(), kFixedTip);

    ScriptedSeam seam;
    seam.AnswerFileDialog(Q(s_recipient->der)); // what a chooser would have been answered
    // A disabled button proves only that the button is shut. The label is clicked and the handlers
    // are called directly, so each of them has to refuse by itself.
    QTest::mouseClick(Line().Label(), Qt::LeftButton);
    dialog().OnChooseRecipient();
    dialog().OnUseStartFolderCertificate();
    dialog().OnUseDefaultRecipient();
    // The scripted answer must be left unused. Had any attempt opened a chooser, it would be
    // listed here and would have been given the user's certificate.
    EXPECT_TRUE(seam.fileDialogs().empty());
    EXPECT_EQ(SettingsBytes(), settings);
    EXPECT_TRUE(Line().Text().startsWith(QStringLiteral("Til: IT Mottak")));
    // Read again, the line stays locked.
    dialog().UpdateRecipientLine();
    EXPECT_FALSE(chooser->isEnabled());
    EXPECT_EQ(chooser->toolTip(), kFixedTip);

    // Every item of the menu that would change the recipient is there, unusable, saying why.
    QStringList locked;
    // Set up before the event is sent, because the menu opens while that event is handled; the
    // callback reads the items and closes the menu.
    WhenOpen look(
        [&](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            EXPECT_TRUE(menu->toolTipsVisible());
            for (const QAction* action : menu->actions()) {
                // Both conditions must hold. An item that is greyed without the explanation, or
                // explained but still usable, is left out of the list, and the comparison at the
                // end fails.
                if (action->toolTip() == kFixedTip && !action->isEnabled())
                    locked << action->text();
            }
            popup->close();
        },
        WhenOpen::Popup);
    const QPoint at(5, dialog().height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog().mapToGlobal(at));
    QCoreApplication::sendEvent(&dialog(), &event);
    ASSERT_TRUE(look.ran());
    // Compares the order and the mnemonics as well as the set of items.
    EXPECT_EQ(locked, (QStringList{QStringLiteral("Velg &mottaker..."),
                                   QStringLiteral("&Bruk sertifikatet i startmappen"),
                                   QStringLiteral("Bruk &standardmottakeren")}));
}

// Who chose the recipient: the user's own choice comes from the settings, the
// administrator's default (which the user may still change) is named as IT's.
TEST_F(EnforcementWindowTest, TheLineSaysWhetherItChoseTheRecipient)
{
    const QString byIt = QStringLiteral("valgt av IT-avdelingen");
    const QString fromSettings = QStringLiteral("fra innstillingene");
    const struct {
        const char* name;
        bool userChose;    // the user's own file names a certificate
        QString recipient; // the line's beginning
        QString origin;
        // The other origin's words, which must be absent; a tooltip naming both would otherwise
        // pass.
        QString notOrigin;
    } cases[] = {
        {"AdministratorsDefault", false, QStringLiteral("Til: IT Mottak"), byIt, fromSettings},
        {"UsersOwnChoice", true, QStringLiteral("Til: Parcelock Test"), fromSettings, byIt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Open("CertificateFile=$ADMIN\n");
        // Open always names the user's certificate, so this case writes the settings again without
        // it and then has the open window go back to the default recipient.
        if (!c.userChose) {
            WriteSettings(QStringLiteral("DontShowAddExtension=1\n"));
            dialog().Run().UseDefaultRecipient();
        }
        const QString text = Line().Text();
        const QString tip = Line().Label()->toolTip();
        EXPECT_TRUE(text.startsWith(c.recipient)) << text.toStdString();
        EXPECT_TRUE(tip.contains(c.origin)) << tip.toStdString();
        EXPECT_FALSE(tip.contains(c.notOrigin)) << tip.toStdString();
        // AllowUserRecipient is not set to 0 here, so naming a certificate alone does not lock the
        // choice.
        EXPECT_TRUE(Line().ChooseButton()->isEnabled());
    }
}

TEST_F(EnforcementWindowTest, AFailureBoxOffersNoChooserWhereItFixesTheRecipient)
{
    // The file is never created, so the run fails on the certificate while the recipient is still
    // fixed by IT.
    Open("AllowUserRecipient=0\nCertificateFile=" + Path("gone.cer").toStdString() + "\n");
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    // The second answer is for another box after the failure's own; only the first is examined.
    seam.AnswerBox(Answer::Ok);
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 2u);
    EXPECT_TRUE(seam.boxes()[0].detail.contains(QStringLiteral("gone.cer")))
        << seam.boxes()[0].detail.toStdString();
    EXPECT_TRUE(seam.boxes()[0].extraButton.isEmpty()) << "offers a chooser it cannot open";
}

} // namespace
} // namespace parcelock::test
