// The window remembers the recipient per source: a first use runs without a
// question, a changed certificate is asked about before the log starts (Nei
// stops, Ja runs and remembers), choosing a file is itself the yes, and the
// administrator's pin refuses any other certificate.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "engine/engine.h"
#include "trust/known_recipients.h"
#include "trust/recipient_trust.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"
#include "ui/resource_text.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

namespace parcelock::test {
namespace {

// The settings name one certificate path, bank.cer, and Offer swaps the certificate lying there,
// so a test can change the recipient while its source stays the same. A test normally calls Offer,
// then Open, then Run once per encryption on the same open window, so a later run meets what an
// earlier one remembered. Run hands back the boxes shown, while Known and LogLines read the stored
// entries and the log afterwards. SwapWhileAsking takes the place of Run's scripted answers where
// the file has to change under an open question. The pin tests reuse the fixture with an
// administrator's defaults file added before Open.
class KnownRecipientWindowTest : public RecipientDialogTest {
protected:
    // This hides the base function of the same name, which GoogleTest then does not call by
    // itself. The base has to run first, because s_certDir is used right after it.
    static void SetUpTestSuite()
    {
        RecipientDialogTest::SetUpTestSuite();
        // The same subject and issuer name with a new key: a renewal.
        s_renewed = new TestCertificate(MakeCertificate(s_certDir->path(), "renewed"));
    }
    static void TearDownTestSuite()
    {
        // Undone in the reverse order of setup. AdministratorPinWindowTest inherits this pair, so
        // its suite makes and frees a renewed certificate of its own.
        delete s_renewed;
        s_renewed = nullptr;
        RecipientDialogTest::TearDownTestSuite();
    }

    QString Path(const QString& name) const { return dir().filePath(name); }
    QString CertificatePath() const { return Path(QStringLiteral("bank.cer")); }

    // Puts certificate at the file the settings name.
    void Offer(const TestCertificate& certificate) const
    {
        // QFile::copy does not overwrite, so without this a second Offer would fail and leave the
        // earlier certificate in place. On the first Offer there is nothing to remove, and the
        // result is ignored.
        QFile::remove(CertificatePath());
        ASSERT_TRUE(QFile::copy(Q(certificate.der), CertificatePath()));
    }

    // Callers offer a certificate first, since some of them read the recipient line straight after
    // opening, before any run.
    void Open()
    {
        WriteSettings(
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(CertificatePath()));
        WriteFile(Path(QStringLiteral("s")).toStdString(), "plain data");
        OpenDialog();
    }

    // Runs the source onto target (a name in the folder), answering the boxes
    // in turn; the boxes asked.
    std::vector<Prompt> Run(const QString& target, const std::vector<Answer>& answers)
    {
        // The answers are used in the order queued: with {Yes, Ok} the question gets Ja and the
        // summary gets OK. Callers compare the number of boxes with what they expect, so an extra
        // question shows up as a failure.
        ScriptedSeam seam;
        for (Answer answer : answers)
            seam.AnswerBox(answer);
        dialog().SourceCombo()->setEditText(Path(QStringLiteral("s")));
        dialog().TargetCombo()->setEditText(Path(target));
        RunToEnd();
        return seam.boxes();
    }

    // Reads the file through a KnownRecipients of its own, so the result is what was saved and not
    // what the window holds in memory. The problem is checked with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::vector<KnownRecipient> Known() const
    {
        std::string problem;
        const std::vector<KnownRecipient> entries =
            KnownRecipients(Path(kKnownRecipientsFileName).toStdString()).Entries(problem);
        EXPECT_EQ(problem, "");
        return entries;
    }

    QStringList LogLines()
    {
        QStringList lines;
        for (int i = 0; i < dialog().LogListBox()->count(); ++i)
            lines << dialog().LogListBox()->item(i)->text();
        return lines;
    }

    // Shared by the tests of a suite and owned by the suite functions above; null outside them.
    static TestCertificate* s_renewed;
};

TestCertificate* KnownRecipientWindowTest::s_renewed = nullptr;

// The beginning of the box that ends a successful run; it tells that box from a question or a
// refusal.
const QString kSummary = QStringLiteral("Kryptering avsluttet");

TEST_F(KnownRecipientWindowTest, ChangeIsAskedAboutNeiStopsJaRunsAndRemembers)
{
    Offer(*s_recipient);
    Open();
    const QString tip = dialog().RecipientLineWidget()->Label()->toolTip();
    EXPECT_TRUE(tip.contains(Q(GroupedFingerprint(FingerprintOf(*s_recipient)))))
        << tip.toStdString();

    // First use: only the summary, and the certificate is remembered.
    std::vector<Prompt> boxes = Run(QStringLiteral("first.encrypt"), {Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(kSummary)) << boxes[0].text.toStdString();
    ASSERT_EQ(Known().size(), 1u);
    // The key is made from the path and not from the contents, so a new certificate in the same
    // file counts as a change and not as another first use.
    EXPECT_EQ(Known()[0].sourceKey, NamedSourceKey(CertificatePath().toStdString(), "/"));
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_recipient));

    // The same certificate again.
    boxes = Run(QStringLiteral("again.encrypt"), {Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(kSummary));

    // A renewed certificate of the same name: asked before the log starts,
    // with Nei as the default; Nei stops the run.
    Offer(*s_renewed);
    // Kept so that the single line found after the refusal can be told from a log that was simply
    // left alone.
    const QStringList logBefore = LogLines();
    boxes = Run(QStringLiteral("refused.encrypt"), {Answer::No});
    ASSERT_EQ(boxes.size(), 1u);
    // A copy, because boxes is assigned again below and this text is compared with the next
    // question.
    const Prompt question = boxes[0];
    EXPECT_EQ(question.kind, PromptKind::Question);
    EXPECT_EQ(question.defaultAnswer, Answer::No) << "Nei is not the default";
    EXPECT_TRUE(question.text.startsWith(
        QStringLiteral("Mottakerens sertifikat er byttet siden sist.\n\nFør: Parcelock Test")))
        << question.text.toStdString();
    // Two certificates, each with the same name as subject and as issuer: 2 x 2 = 4.
    EXPECT_EQ(question.text.count(QStringLiteral("Parcelock Test")), 4) << "subject and issuer";
    // The names are equal, so the fingerprints are what lets the user tell the old certificate
    // from the new.
    EXPECT_TRUE(question.text.contains(Q(GroupedFingerprint(FingerprintOf(*s_recipient), 4))));
    EXPECT_TRUE(question.text.contains(Q(GroupedFingerprint(FingerprintOf(*s_renewed), 4))));
    // The log starts afresh with one line saying why nothing was started.
    ASSERT_EQ(LogLines().size(), 1) << LogLines().join(u'|').toStdString();
    EXPECT_NE(LogLines(), logBefore);
    EXPECT_TRUE(LogLines()[0].contains(QStringLiteral(
        "Krypteringen ble ikke startet: mottakerens sertifikat er byttet siden sist")))
        << LogLines()[0].toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("refused.encrypt"))));
    // Nei leaves the old entry in place, which is why the next run asks the same question again.
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_recipient));

    // Ja: the run encrypts for the new certificate and remembers it.
    boxes = Run(QStringLiteral("accepted.encrypt"), {Answer::Yes, Answer::Ok});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, question.text);
    EXPECT_TRUE(boxes[1].text.startsWith(kSummary));
    // That the target exists would not show whom it was encrypted for; opening it with the renewed
    // key does.
    const Decrypted back =
        DecryptWithOpenSsl(Path(QStringLiteral("accepted.encrypt")).toStdString(), *s_renewed);
    EXPECT_TRUE(back.ok) << back.error;
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_renewed));

    boxes = Run(QStringLiteral("later.encrypt"), {Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(kSummary));
}

// Answers Ja to the question about the change, and while it stands open puts
// another certificate in the file; answers every later box with OK.
class SwapWhileAsking final : public Prompter {
public:
    // Installs itself on construction and keeps the prompter it displaced, so the object must live
    // exactly as long as the run it answers.
    explicit SwapWhileAsking(std::function<void()> swap)
        : m_swap(std::move(swap)), m_previous(InstallPrompter(this))
    {}
    ~SwapWhileAsking() override { InstallPrompter(m_previous); }
    SwapWhileAsking(const SwapWhileAsking&) = delete;
    SwapWhileAsking& operator=(const SwapWhileAsking&) = delete;

    Answer Ask(const Prompt& request) override
    {
        // A notice, such as the summary, is answered without a swap. The swap runs once for each
        // question.
        if (request.kind != PromptKind::Question)
            return Answer::Ok;
        // The file has changed before the answer is returned, so whatever the window does after
        // the Ja meets the new contents.
        m_swap();
        return Answer::Yes;
    }
    QString ChooseFile(const FileDialogRequest&, QWidget*) override { return {}; }
    void Announce(QObject*, QAccessible::Event) override {}

private:
    std::function<void()> m_swap;
    Prompter* m_previous;
};

// The question is about the renewed certificate, and the old one is back in the file when Ja is
// given. A run that read the file again would encrypt for the old one, and decrypting with the
// renewed key would fail.
TEST_F(KnownRecipientWindowTest, RunUsesTheCertificateTheUserAgreedTo)
{
    Offer(*s_recipient);
    Open();
    ASSERT_EQ(Run(QStringLiteral("first.encrypt"), {Answer::Ok}).size(), 1u);
    Offer(*s_renewed);
    {
        SwapWhileAsking seam([this] { Offer(*s_recipient); });
        dialog().SourceCombo()->setEditText(Path(QStringLiteral("s")));
        dialog().TargetCombo()->setEditText(Path(QStringLiteral("agreed.encrypt")));
        RunToEnd();
    }
    const std::string target = Path(QStringLiteral("agreed.encrypt")).toStdString();
    const Decrypted agreed = DecryptWithOpenSsl(target, *s_renewed);
    EXPECT_TRUE(agreed.ok) << "not encrypted for the certificate agreed to: " << agreed.error;
    // What is remembered is the certificate agreed to, although the file now holds the other one.
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_renewed));
}

TEST_F(KnownRecipientWindowTest, ACheckThatCouldNotLoadNeverLetsAnotherCertificateThrough)
{
    Offer(*s_recipient);
    Open();
    ASSERT_EQ(Run(QStringLiteral("first.encrypt"), {Answer::Ok}).size(), 1u);
    // The certificate is gone when the run checks it; while the replace
    // question stands open, another one takes its place.
    QFile::remove(CertificatePath());
    // The existing target is what brings up a question in this run; without it there would be no
    // moment for the swap.
    WriteFile(Path(QStringLiteral("taken.encrypt")).toStdString(), "older target");
    {
        SwapWhileAsking seam([this] { Offer(*s_renewed); });
        dialog().SourceCombo()->setEditText(Path(QStringLiteral("s")));
        dialog().TargetCombo()->setEditText(Path(QStringLiteral("taken.encrypt")));
        RunToEnd();
    }
    // The replace question was answered Ja, yet the target is untouched: the run ends on the
    // failed load, even though the file holds a readable certificate by then.
    EXPECT_EQ(ReadFile(Path(QStringLiteral("taken.encrypt")).toStdString()), "older target");
    EXPECT_TRUE(LogLines().join(u'\n').contains(QStringLiteral("Error opening certificate file")))
        << LogLines().join(u'\n').toStdString();
    // What was remembered stays, and no empty entry takes its place.
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_recipient));

    // The next run checks the new certificate and asks about the change.
    const std::vector<Prompt> boxes = Run(QStringLiteral("next.encrypt"), {Answer::No});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].defaultAnswer, Answer::No);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("next.encrypt"))));
}

TEST_F(KnownRecipientWindowTest, WhatCannotBeCheckedIsAskedOrRefused)
{
    const std::string store = Path(kKnownRecipientsFileName).toStdString();
    const std::string key = NamedSourceKey(CertificatePath().toStdString(), "/");
    const struct {
        const char* name;
        // Runs after the store is cleared and before the window opens.
        std::function<void()> prepare;
        std::vector<Answer> answers;
        const char* firstBox; // its beginning
        bool written;
    } cases[] = {
        // A known recipients file that cannot be read stops every run.
        {"StoreIsAFolder",
         [&] { ASSERT_TRUE(QDir().mkdir(Q(store))); },
         {Answer::Ok},
         "Mottakeren kan ikke kontrolleres",
         false},
        // A hand-written line for this source that cannot be read is asked about.
        {"UnreadableLineNei",
         [&] { WriteFile(store, FormatKnownRecipients({}) + key + "\tnot a fingerprint\n"); },
         {Answer::No},
         "Linje 2 i",
         false},
        {"UnreadableLineJa",
         [&] { WriteFile(store, FormatKnownRecipients({}) + key + "\tnot a fingerprint\n"); },
         {Answer::Yes, Answer::Ok},
         "Linje 2 i",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest wraps the whole test in one SetUp and TearDown, so each case renews the
        // window by hand. The first TearDown here closes GoogleTest's SetUp, and its own TearDown
        // closes the last one. The paths in store and key were taken before the loop and rely on
        // dir() staying the same.
        TearDown();
        SetUp();
        // The first case leaves a folder here, which QFile::remove would not delete.
        std::filesystem::remove_all(store);
        // A leftover target would bring up the replace question and spoil the count of boxes.
        QFile::remove(Path(QStringLiteral("out.encrypt")));
        Offer(*s_recipient);
        c.prepare();
        Open();
        // The line says so before any run.
        const QString line = dialog().RecipientLineWidget()->Text();
        // True for StoreIsAFolder alone: it writes nothing and its first answer is OK.
        // UnreadableLineNei starts with No and UnreadableLineJa is written, so for both the line
        // must not begin this way.
        EXPECT_EQ(line.startsWith(QStringLiteral("Mottakeren kan ikke kontrolleres")),
                  !c.written && c.answers[0] == Answer::Ok)
            << line.toStdString();
        const std::vector<Prompt> boxes = Run(QStringLiteral("out.encrypt"), c.answers);
        ASSERT_EQ(boxes.size(), c.answers.size());
        EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.firstBox)))
            << boxes[0].text.toStdString();
        EXPECT_EQ(QFile::exists(Path(QStringLiteral("out.encrypt"))), c.written);
        if (c.answers[0] == Answer::No) {
            EXPECT_EQ(boxes[0].defaultAnswer, Answer::No);
        }
        // Ja leaves one readable entry for this source, holding the certificate that was used.
        if (c.written) {
            ASSERT_EQ(Known().size(), 1u);
            EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_recipient));
        }
    }
}

// The file chosen has the same path as before, so the key is unchanged and the entry is replaced,
// not joined by a second.
TEST_F(KnownRecipientWindowTest, ChoosingAFileRemembersItsCertificate)
{
    Offer(*s_recipient);
    Open();
    ASSERT_EQ(Run(QStringLiteral("first.encrypt"), {Answer::Ok}).size(), 1u);
    Offer(*s_renewed);
    {
        ScriptedSeam seam;
        seam.AnswerFileDialog(CertificatePath());
        dialog().OnChooseRecipient();
    }
    ASSERT_EQ(Known().size(), 1u);
    EXPECT_EQ(Known()[0].certificate.fingerprint, FingerprintOf(*s_renewed));
    // No question: the choice was the yes.
    const std::vector<Prompt> boxes = Run(QStringLiteral("next.encrypt"), {Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(kSummary));
}

TEST_F(KnownRecipientWindowTest, StartFolderIsASourceOfItsOwn)
{
    const QString before = QDir::currentPath();
    // Must come before OpenDialog, as the settings below name no certificate and the window looks
    // in the folder it starts in.
    ASSERT_TRUE(QDir::setCurrent(dir().path()));
    WriteSettings(QStringLiteral("DontShowAddExtension=1\n"));
    WriteFile(Path(QStringLiteral("s")).toStdString(), "plain data");
    ASSERT_TRUE(QFile::copy(Q(s_recipient->der), Path(QStringLiteral("first.cer"))));
    OpenDialog();
    QDir::setCurrent(before); // the window keeps the folder it started in

    ASSERT_EQ(Run(QStringLiteral("first.encrypt"), {Answer::Ok}).size(), 1u);
    ASSERT_EQ(Known().size(), 1u);
    // The key is that of the folder and holds no file name, so dropped.cer is later compared with
    // what first.cer left behind.
    EXPECT_EQ(Known()[0].sourceKey, DiscoverySourceKey(dir().path().toStdString(), "/"));

    // Another file in the folder's place: the folder's certificate changed.
    QFile::remove(Path(QStringLiteral("first.cer")));
    ASSERT_TRUE(QFile::copy(Q(s_renewed->der), Path(QStringLiteral("dropped.cer"))));
    const std::vector<Prompt> boxes = Run(QStringLiteral("second.encrypt"), {Answer::No});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].defaultAnswer, Answer::No);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("second.encrypt"))));
}

struct PinCase {
    const char* name;
    bool pinTheRecipient; // else another certificate is pinned
    bool runs;
};

// GoogleTest finds this by argument lookup and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const PinCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdministratorPinWindowTest : public KnownRecipientWindowTest,
                                   public testing::WithParamInterface<PinCase> {};

TEST_P(AdministratorPinWindowTest, RefusesAnyOtherCertificateWithoutAQuestion)
{
    const PinCase& c = GetParam();
    // The certificate offered is s_recipient in both cases; the pin alone decides whether the run
    // is allowed.
    const std::string pinned = FingerprintOf(c.pinTheRecipient ? *s_recipient : *s_renewed);
    const std::string defaults = Path(QStringLiteral("defaults.INI")).toStdString();
    // Written in the grouped form, so the matching case also shows that a pin with its digits
    // grouped is accepted.
    WriteFile(defaults, "[System]\nRecipientFingerprint=" + GroupedFingerprint(pinned) + "\n");
    // Set before Open, since the recipient line is expected to show the pin's verdict before any
    // run.
    profile() = Profile(IniPath().toStdString(), {defaults});
    Offer(*s_recipient);
    Open();

    const RecipientLine& line = *dialog().RecipientLineWidget();
    EXPECT_EQ(line.IsWarning(), !c.runs);
    EXPECT_EQ(line.Text().startsWith(QStringLiteral("Ikke tillatt av administratoren")), !c.runs)
        << line.Text().toStdString();
    // One OK serves both cases: it closes the summary when the pin matches and the refusal when it
    // does not.
    const std::vector<Prompt> boxes = Run(QStringLiteral("t.encrypt"), {Answer::Ok});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(QFile::exists(Path(QStringLiteral("t.encrypt"))), c.runs);
    if (c.runs) {
        EXPECT_TRUE(boxes[0].text.startsWith(kSummary));
    } else {
        // A notice and not a question, so the user has no Ja to give.
        EXPECT_EQ(boxes[0].kind, PromptKind::Notice);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Spør administratoren")));
        EXPECT_TRUE(boxes[0].text.contains(Q(GroupedFingerprint(pinned))));
        EXPECT_TRUE(boxes[0].text.contains(Q(defaults)));
        // This would have been a first use, yet a refused certificate is not remembered.
        EXPECT_TRUE(Known().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AdministratorPinWindowTest,
                         testing::Values(PinCase{"Matches", true, true},
                                         PinCase{"Refuses", false, false}),
                         [](const testing::TestParamInfo<PinCase>& caseInfo) {
                             // Used as the last part of the test's name, so case names must be
                             // unique and keep to letters, digits and underscores.
                             return std::string(caseInfo.param.name);
                         });

} // namespace
} // namespace parcelock::test
