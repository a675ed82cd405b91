// The content cipher in the window: ContentCipher (the user's settings or an
// administrator's defaults) chooses what a run encrypts with, the badge and
// the About box name it, and a value that names no cipher stops every run.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "history/history_file.h"
#include "history/run_record.h"
#include "tests/support/test_support.h"
#include "ui/about_dialog.h"
#include "ui/cipher_text.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"
#include "ui/failure_help.h"
#include "ui/resource_text.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <optional>
#include <string>

namespace parcelock::test {
namespace {

// The content cipher a message names, as openssl spells it; empty when none.
std::string ContentCipherOf(const std::string& message)
{
    // The 2>&1 sends openssl's error text into the same output, so a missing or unreadable message
    // gives text without a cipher name, and the function returns the empty string instead of
    // failing.
    const CommandResult parsed =
        RunShell("openssl asn1parse -inform DER -in " + ShellQuote(message) + " 2>&1");
    for (const char* name : {"des-ede3-cbc", "aes-256-cbc", "aes-256-gcm"}) {
        // asn1parse prints an object name after a colon at the end of its line. Matching
        // ":aes-256-cbc\n" whole keeps a longer name that merely contains this one from counting.
        if (parsed.output.find(std::string(":") + name + "\n") != std::string::npos)
            return name;
    }
    return "";
}

// Each test calls Open to write the settings, show the window and fill both fields. It then reads
// the badge, the About box and the recipient line, and starts the run itself once its ScriptedSeam
// holds the answers. Loops over several cases call TearDown and SetUp by hand, while m_work and
// its files last for the whole test.
class CipherWindowTest : public RecipientDialogTest {
protected:
    // `user`, `admin`: `key` (ContentCipher unless named) in the user's file
    // and in an administrator's defaults; nothing: no such key.
    void Open(const std::optional<std::string>& user, const std::optional<std::string>& admin,
              const char* key = "ContentCipher")
    {
        if (admin) {
            const std::string defaults = m_work / "defaults.ini";
            // With key ContentCipher and admin "AES-256-CBC" the file reads "[System]", then
            // "ContentCipher=AES-256-CBC".
            WriteFile(defaults, "[System]\n" + std::string(key) + "=" + *admin + "\n");
            UseDefaultSettings({defaults});
        }
        // The recipient is the test certificate whose key the tests later hand to
        // DecryptWithOpenSsl, so the output of a run can be turned back into plain bytes.
        QString lines =
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(Q(s_recipient->der));
        // No value and an empty value are different cases: std::nullopt leaves the line out, while
        // "" writes "ContentCipher=" with nothing after it.
        if (user)
            lines += QStringLiteral("%1=%2\n").arg(QLatin1String(key), Q(*user));
        // Both settings files are in place before the dialog is opened, so the badge and the
        // recipient line reflect them from the start.
        WriteSettings(lines);
        OpenDialog();
        WriteFile(Source(), m_plain);
        dialog().SourceCombo()->setEditText(Q(Source()));
        dialog().TargetCombo()->setEditText(Q(Target()));
    }
    std::string Source() const { return m_work / "plain.dat"; }
    std::string Target() const { return m_work / "plain.dat.encrypt"; }

    QLabel* Badge() { return Control<QLabel>("creditPicture"); }
    // A line of the About box (the cipher's unless named), as it opens over the window.
    QString AboutCipherLine(const char* label = "cipherLabel")
    {
        QString line;
        // The handler has to exist before OnAbout opens the box. It copies the label's text while
        // the label is still alive, then closes the box so that the test can go on.
        WhenOpen about([&line, label](QWidget* window) {
            if (auto* shown = window->findChild<QLabel*>(QLatin1String(label)))
                line = shown->text();
            window->close();
        });
        dialog().OnAbout();
        // Tells a box that never opened from one without the label, since both leave the returned
        // line empty.
        EXPECT_TRUE(about.ran());
        return line;
    }

    TempDir m_work;
    // 70000 is 4375 * 16, so the text ends on a block boundary for both DES-EDE3 (8 bytes) and AES
    // (16 bytes). CBC padding then adds a whole block, which decryption has to take off again.
    const std::string m_plain = PatternBytes(70000, 5);
};

TEST_F(CipherWindowTest, TheSettingChoosesTheCipherOfTheRunTheBadgeAndTheAboutBox)
{
    // The rows fix the order of precedence: a user value wins over an administrator's, and with
    // neither, or with an empty user value, the run uses DES-EDE3-CBC. Case does not matter in the
    // setting, but the shown name is in capitals.
    const struct {
        const char* name;
        std::optional<std::string> user;
        std::optional<std::string> admin;
        const char* written; // as openssl names it
        const char* shown;
    } cases[] = {
        {"NoSetting", std::nullopt, std::nullopt, "des-ede3-cbc", "DES-EDE3-CBC"},
        {"EmptyValue", "", std::nullopt, "des-ede3-cbc", "DES-EDE3-CBC"},
        {"UserAes", "AES-256-CBC", std::nullopt, "aes-256-cbc", "AES-256-CBC"},
        {"UserAesLowerCase", "aes-256-cbc", std::nullopt, "aes-256-cbc", "AES-256-CBC"},
        {"AdminAes", std::nullopt, "AES-256-CBC", "aes-256-cbc", "AES-256-CBC"},
        {"UserTripleDesOverAdminAes", "DES-EDE3-CBC", "AES-256-CBC", "des-ede3-cbc",
         "DES-EDE3-CBC"},
        {"AdminGcm", std::nullopt, "aes-256-gcm", "aes-256-gcm", "AES-256-GCM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp and TearDown once around the whole test, so each row closes the
        // previous state and starts a new one. The framework's own TearDown takes care of the last
        // row.
        TearDown();
        SetUp();
        // m_work outlives the TearDown above, so the previous row's encrypted file would still lie
        // at the target path.
        fs::remove(Target());
        Open(c.user, c.admin);

        EXPECT_EQ(Badge()->toolTip(),
                  QStringLiteral("Innholdet krypteres med %1, nøkkelen med RSA.").arg(c.shown));
        EXPECT_EQ(AboutCipherLine(), QStringLiteral("Krypteringsmetode: %1").arg(c.shown));
        // A valid choice is not mentioned in the recipient line; that wording is kept for values
        // that name no cipher.
        EXPECT_FALSE(dialog().RecipientLineWidget()->Text().contains(u"krypteringsmetode"));

        ScriptedSeam seam;
        // One answer is scripted and one box is expected, so a warning or question before the
        // summary shows up in the count below.
        seam.AnswerBox(Answer::Ok); // the summary
        RunToEnd();
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(u"Kryptering avsluttet."))
            << seam.boxes()[0].text.toStdString();
        EXPECT_EQ(ContentCipherOf(Target()), c.written);
        // The name in the message does not prove that the content can be read. Decrypting with
        // openssl and comparing all the bytes does, independently of the program's own code.
        const Decrypted decrypted = DecryptWithOpenSsl(Target(), *s_recipient);
        EXPECT_TRUE(decrypted.ok) << decrypted.error;
        EXPECT_EQ(decrypted.bytes, m_plain);
    }
}

TEST_F(CipherWindowTest, TheBadgePictureNamesTheCipher)
{
    Open("AES-256-CBC", std::nullopt);
    // The reference pictures are drawn at the live badge's size, because QImage comparison also
    // takes the dimensions into account and the last cipher check compares them with the window's
    // own pixmap.
    const QSize size = Badge()->size();
    const auto picture = [size](std::optional<ContentCipherKind> kind, const char* value) {
        return CipherBadge({kind, value}, {KeyTransport::RsaPkcs1v15, ""}, size).toImage();
    };
    const QImage tripleDes = picture(ContentCipherKind::TripleDesCbc, "");
    const QImage aes = picture(ContentCipherKind::Aes256Cbc, "AES-256-CBC");
    const QImage gcm = picture(ContentCipherKind::Aes256Gcm, "AES-256-GCM");
    // Without a kind, the setting's raw text is what is left to describe the cipher.
    const QImage unknown = picture(std::nullopt, "AES-128-GCM");
    // Checked before the comparisons, since a null picture would differ from a drawn one without
    // showing that the words differ.
    ASSERT_FALSE(tripleDes.isNull());
    EXPECT_EQ(tripleDes.size(), size);
    // Each cipher has words of its own in the picture; the window shows the one in use.
    EXPECT_NE(aes, tripleDes);
    EXPECT_NE(gcm, tripleDes);
    EXPECT_NE(gcm, aes);
    EXPECT_NE(unknown, tripleDes);
    EXPECT_NE(unknown, aes);
    EXPECT_NE(unknown, gcm);
    // The window was opened with AES-256-CBC and no KeyTransport setting, so this also shows that
    // the badge uses PKCS #1 v1.5 when that key is absent.
    EXPECT_EQ(Badge()->pixmap().toImage(), aes);
    // The key transport has words of its own too.
    const QImage oaep = CipherBadge({ContentCipherKind::Aes256Cbc, "AES-256-CBC"},
                                    {KeyTransport::RsaOaep, "RSAES-OAEP"}, size)
                            .toImage();
    // The cipher is the same as in `aes` and `oaep`, so a difference between these pictures comes
    // from the key transport alone.
    const QImage unknownTransport =
        CipherBadge({ContentCipherKind::Aes256Cbc, "AES-256-CBC"}, {std::nullopt, "RSA-KEM"}, size)
            .toImage();
    ASSERT_FALSE(oaep.isNull());
    EXPECT_NE(oaep, aes);
    EXPECT_NE(unknownTransport, aes);
    EXPECT_NE(unknownTransport, oaep);
}

TEST_F(CipherWindowTest, AnUnknownValueIsNamedInTheRecipientLineAndNoRunWrites)
{
    // One is the name of a real cipher that is not offered; the other two are short forms of
    // offered ones. All three are refused, as the setting takes full names and is not matched
    // loosely.
    for (const std::string value : {"AES-128-GCM", "3des", "aes256"}) {
        SCOPED_TRACE(value);
        // A bad administrator's default is treated like a bad user value: it is reported and stops
        // the run, with no fallback to DES-EDE3-CBC.
        for (const bool byAdmin : {false, true}) {
            SCOPED_TRACE(byAdmin ? "admin" : "user");
            TearDown();
            SetUp();
            if (byAdmin)
                Open(std::nullopt, value);
            else
                Open(value, std::nullopt);

            // This reference is used again after the run, so the dialog must not be reopened
            // within a round.
            const RecipientLine& line = *dialog().RecipientLineWidget();
            const QString problem =
                QStringLiteral("Feil i innstillingene fra IT: ukjent krypteringsmetode «%1». "
                               "Kontakt IT. — Til: ")
                    .arg(Q(value));
            // The problem text ends in "Til: ", so the warning stands in front of the recipient
            // and does not replace it; the next check finds the recipient's name.
            EXPECT_TRUE(line.Text().startsWith(problem)) << line.Text().toStdString();
            EXPECT_TRUE(line.Text().contains(u"Parcelock Test")) << line.Text().toStdString();
            EXPECT_TRUE(line.IsWarning());
            EXPECT_TRUE(Badge()->toolTip().contains(Q(value)));
            EXPECT_TRUE(AboutCipherLine().contains(Q(value)));

            ScriptedSeam seam;
            // Answers are queued in the order the boxes appear: the failure first, then the
            // summary that follows even when nothing was encrypted.
            seam.AnswerBox(Answer::Ok); // the failure
            seam.AnswerBox(Answer::Ok); // the summary
            RunToEnd();
            ASSERT_EQ(seam.boxes().size(), 2u);
            EXPECT_EQ(seam.boxes()[0].text, HelpString(HelpSentence::CipherUnavailable));
            // The detail quotes the value as it was written in the settings, so "3des" appears as
            // '3des', followed by the names that would be accepted.
            EXPECT_EQ(seam.boxes()[0].detail,
                      QStringLiteral("Error: Failed to perform encryption. unknown cipher '%1' "
                                     "for ContentCipher in the settings (AES-256-CBC, "
                                     "AES-256-GCM or DES-EDE3-CBC)\n Conversion could not be "
                                     "completed.")
                          .arg(Q(value)));
            EXPECT_TRUE(seam.boxes()[1].text.startsWith(u"Krypteringen ble avbrutt før"))
                << seam.boxes()[1].text.toStdString();
            // The refusal leaves no file at all, not even an empty or partly written one.
            EXPECT_FALSE(fs::exists(Target()));
            EXPECT_FALSE(dialog().IsRunning());
            // The window stays usable: the line still says why after the run.
            EXPECT_TRUE(line.Text().startsWith(problem));
        }
    }
}

// The key transport as the message names it (openssl's names); empty when neither.
std::string KeyTransportOf(const std::string& message)
{
    const CommandResult parsed =
        RunShell("openssl asn1parse -inform DER -in " + ShellQuote(message) + " 2>&1");
    // The names are tried in this order, so a message holding both would count as rsaesOaep.
    for (const char* name : {"rsaesOaep", "rsaEncryption"}) {
        if (parsed.output.find(std::string(":") + name + "\n") != std::string::npos)
            return name;
    }
    return "";
}

TEST_F(CipherWindowTest, TheKeyTransportSettingChoosesHowTheKeyIsSentAndIsNamed)
{
    // One choice has a different spelling in each place. For PKCS #1 v1.5 the setting and the
    // history say "RSAES-PKCS1-v1_5", the About box "RSA PKCS #1 v1.5", the tooltip plain "RSA"
    // and openssl "rsaEncryption".
    const struct {
        const char* name;
        std::optional<std::string> user;
        std::optional<std::string> admin;
        const char* written;  // as openssl names it
        const char* shown;    // in the About box
        const char* tip;      // the badge's tooltip
        const char* recorded; // in the history
    } cases[] = {
        {"NoSetting", std::nullopt, std::nullopt, "rsaEncryption", "RSA PKCS #1 v1.5",
         "Innholdet krypteres med DES-EDE3-CBC, nøkkelen med RSA.", "RSAES-PKCS1-v1_5"},
        {"UserOaep", "RSAES-OAEP", std::nullopt, "rsaesOaep", "RSA-OAEP",
         "Innholdet krypteres med DES-EDE3-CBC, nøkkelen med RSA-OAEP.", "RSAES-OAEP"},
        {"AdminOaepLowerCase", std::nullopt, "rsaes-oaep", "rsaesOaep", "RSA-OAEP",
         "Innholdet krypteres med DES-EDE3-CBC, nøkkelen med RSA-OAEP.", "RSAES-OAEP"},
        {"UserPkcs1OverAdminOaep", "RSAES-PKCS1-v1_5", "RSAES-OAEP", "rsaEncryption",
         "RSA PKCS #1 v1.5", "Innholdet krypteres med DES-EDE3-CBC, nøkkelen med RSA.",
         "RSAES-PKCS1-v1_5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fs::remove(Target());
        // With the history removed, the line read after the run cannot be one left by the previous
        // row.
        QFile::remove(dir().filePath(QString::fromLatin1(kHistoryFileName)));
        // The value goes under KeyTransport and ContentCipher stays unset, which is why each
        // tooltip names DES-EDE3-CBC.
        Open(c.user, c.admin, "KeyTransport");

        EXPECT_EQ(Badge()->toolTip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(AboutCipherLine("keyTransportLabel"),
                  QStringLiteral("Nøkkeloverføring: %1").arg(QString::fromUtf8(c.shown)));
        EXPECT_FALSE(dialog().RecipientLineWidget()->IsWarning());

        ScriptedSeam seam;
        seam.AnswerBox(Answer::Ok); // the summary
        RunToEnd();
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_TRUE(seam.boxes()[0].text.startsWith(u"Kryptering avsluttet."))
            << seam.boxes()[0].text.toStdString();
        EXPECT_EQ(KeyTransportOf(Target()), c.written);
        const std::vector<std::string> lines =
            ReadLatestHistoryLines(dir().path().toStdString(), 1);
        ASSERT_EQ(lines.size(), 1u);
        // The history holds the canonical name, not the user's spelling: "rsaes-oaep" in the
        // settings is recorded as "RSAES-OAEP".
        EXPECT_EQ(SplitHistoryLine(lines[0])[history_column::kKeyTransport], c.recorded);
        const Decrypted decrypted = DecryptWithOpenSsl(Target(), *s_recipient);
        EXPECT_TRUE(decrypted.ok) << decrypted.error;
        EXPECT_EQ(decrypted.bytes, m_plain);
    }
}

TEST_F(CipherWindowTest, AnUnknownKeyTransportIsNamedInTheRecipientLineAndNoRunWrites)
{
    Open("RSA-KEM", std::nullopt, "KeyTransport");
    const RecipientLine& line = *dialog().RecipientLineWidget();
    EXPECT_TRUE(
        line.Text().startsWith(QStringLiteral("Feil i innstillingene fra IT: ukjent "
                                              "nøkkeloverføring «RSA-KEM». Kontakt IT. — Til: ")))
        << line.Text().toStdString();
    EXPECT_TRUE(line.Text().contains(u"Parcelock Test")) << line.Text().toStdString();
    EXPECT_TRUE(line.IsWarning());
    EXPECT_TRUE(Badge()->toolTip().contains(u"RSA-KEM"));
    EXPECT_TRUE(AboutCipherLine("keyTransportLabel").contains(u"RSA-KEM"));

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok); // the failure
    seam.AnswerBox(Answer::Ok); // the summary
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 2u);
    // An unknown key transport shares its help sentence with an unknown cipher; the detail text is
    // what tells the two apart.
    EXPECT_EQ(seam.boxes()[0].text, HelpString(HelpSentence::CipherUnavailable));
    EXPECT_EQ(seam.boxes()[0].detail,
              QStringLiteral("Error: Failed to perform encryption. unknown key transport "
                             "'RSA-KEM' for KeyTransport in the settings (RSAES-OAEP or "
                             "RSAES-PKCS1-v1_5)\n Conversion could not be completed."));
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_FALSE(dialog().IsRunning());
}

} // namespace
} // namespace parcelock::test
