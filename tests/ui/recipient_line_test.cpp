// The recipient line of the main window, read through the engine: each state of
// the certificate, choosing and forgetting a file, and the question a run asks
// when the certificate's dates do not cover today.

#include "dated_certificate.h"
#include "scripted_seam.h"
#include "ui_test_support.h"

#include "tests/support/test_support.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parcelock::test {
namespace {

// An item's text without the mark of its letter, which the menu gives out.
QString WithoutLetter(const QString& text)
{
    // remove changes the string it is called on, so it works on a copy.
    return QString(text).remove(u'&');
}

// Has to agree with the certificate "valid" below: its name, its last day and, in the two lines
// built on this one, its issuer.
const QString kKari = QStringLiteral("Til: Kari Nordmann (gyldig til 31.12.2040)");
const QString kKariFromSettings = kKari + " — fra innstillingene, utstedt av Test CA";
const QString kKariFromStartFolder = kKari + " — fra startmappen, utstedt av Test CA";

// The certificates of every test, made once.
struct Certificates {
    // Declared first: members are initialised in the order they are declared, and the certificates
    // below are written into this folder. It is also destroyed last.
    TempDir folder;
    TestCertificate valid =
        MakeDatedCertificate(folder.path(), "valid", "/CN=Kari Nordmann", "Test CA",
                             NoonUtc(2020, 1, 2), NoonUtc(2040, 12, 31));
    // The subject has an organisation and no common name, so the line must take the recipient's
    // name from the organisation.
    TestCertificate expired =
        MakeDatedCertificate(folder.path(), "expired", "/O=Gammelt Firma AS", "Gammel CA",
                             NoonUtc(2019, 1, 2), NoonUtc(2021, 6, 30));
    TestCertificate future =
        MakeDatedCertificate(folder.path(), "future", "/CN=Per Hansen", "Ny CA",
                             NoonUtc(2098, 1, 2), NoonUtc(2099, 12, 31));
    // The key is Ed25519, which signs and does not encrypt, so the line reports a key type that is
    // not supported.
    TestCertificate ec = MakeCertificate(folder.path(), "ec", KeyKind::Ed25519, "/CN=Elliptisk");
    // A name too long for the window at its least width, with a dash between spaces inside it.
    TestCertificate bank =
        MakeDatedCertificate(folder.path(), "bank", "/CN=Sparebanken Øst ASA – Filmottak",
                             "Buypass Class 3 CA 3", NoonUtc(2024, 12, 15), NoonUtc(2028, 12, 14));
    std::string twoInOnePem = folder / "two.pem";
    std::string garbage = folder / "garbage.cer";

    Certificates()
    {
        // The valid certificate comes first and the expired one second. The line must use the
        // first and say that there are two; using the second would show as a warning about dates.
        // The body runs after the members are initialised, so both PEM files exist by now.
        WriteFile(twoInOnePem, ReadFile(valid.pem) + ReadFile(expired.pem));
        WriteFile(garbage, "this is no certificate");
    }
};

class RecipientLineTest : public DialogTest {
protected:
    // GoogleTest calls this pair once for each suite, so the suite derived from this one makes and
    // deletes a set of its own.
    static void SetUpTestSuite() { s_certs = new Certificates; }
    static void TearDownTestSuite() { delete s_certs; }

    void SetUp() override
    {
        DialogTest::SetUp();
        m_savedDirectory = QDir::currentPath();
        // Discovery looks in the folder that is current when the window opens.
        m_start = std::make_unique<TempDir>();
        // Has to come before any window opens, as the folder is looked up then.
        ASSERT_TRUE(QDir::setCurrent(Q(m_start->path().string())));
        QFile::remove(IniPath()); // a case of a table starts without settings
        // No log from the case before may be left for the next window.
        QFile::remove(dir().filePath(QStringLiteral("~log.tmp")));
    }
    void TearDown() override
    {
        // The base goes first, while the start folder still exists. The old directory is restored
        // before the folder is removed, so that the process does not stay in a directory that is
        // gone.
        DialogTest::TearDown();
        QDir::setCurrent(m_savedDirectory);
        m_start.reset();
    }

    // Copies a certificate into the start folder under `name`.
    void PutInStartFolder(const std::string& from, const std::string& name) const
    {
        // Writes the bytes under a new name, so one certificate can stand for several files in the
        // folder.
        WriteFile(*m_start / name, ReadFile(from));
    }
    std::string StartFolderFile(const std::string& name) const { return *m_start / name; }

    void OpenWithSetting(const std::string& certificate)
    {
        // Written before the window opens. An empty certificate still writes the key, with no
        // value, and the recipient then comes from the start folder.
        WriteSettings(
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(Q(certificate)));
        OpenDialog();
    }

    // The reference belongs to the open window: a call after TearDown, SetUp and OpenDialog gives
    // another line, so it is asked for anew rather than kept.
    RecipientLine& Line() { return *dialog().RecipientLineWidget(); }

    // The line's text, colour and tooltip agree with each other.
    void ExpectLine(const QString& text, bool warning, const std::string& file)
    {
        EXPECT_EQ(Line().Text(), text);
        EXPECT_EQ(Line().IsWarning(), warning);
        const QColor colour = Line().Label()->palette().color(QPalette::WindowText);
        if (warning) {
            EXPECT_EQ(colour, RecipientLine::WarningColor());
        } else {
            EXPECT_NE(colour, RecipientLine::WarningColor());
        }
        const QString tip = Line().Label()->toolTip();
        // The tooltip is the text alone or the text followed by a new line. Checking the start
        // without the line break would let a tooltip with a longer first line pass.
        EXPECT_TRUE(tip.startsWith(text + u'\n') || tip == text) << tip.toStdString();
        // An empty file leaves the tooltip's file unchecked; it does not demand that none is
        // named.
        if (!file.empty()) {
            EXPECT_TRUE(tip.contains(QStringLiteral("Fil: ") + Q(file))) << tip.toStdString();
        }
    }

    static Certificates* s_certs;
    std::unique_ptr<TempDir> m_start;
    QString m_savedDirectory;
};

Certificates* RecipientLineTest::s_certs = nullptr;

TEST_F(RecipientLineTest, LineNamesTheRecipientOrWhyThereIsNone)
{
    struct Case {
        const char* name;
        std::string setting;                 // empty: the start folder's ".cer"
        std::vector<std::string> startFiles; // copies of the valid certificate
        // The whole text, where a warning about dates stands on a second line after the recipient.
        QString text;
        bool warning;
        std::string file; // named in the tooltip; empty: none
    };
    const Certificates& c = *s_certs;
    const std::string missing = c.folder / "missing.cer";
    const std::vector<Case> cases{
        {"ValidDer", c.valid.der, {}, kKariFromSettings, false, c.valid.der},
        {"ValidPem", c.valid.pem, {}, kKariFromSettings, false, c.valid.pem},
        {"SeveralInOnePem",
         c.twoInOnePem,
         {},
         kKari + " — fra innstillingene (første av 2 sertifikater i filen), utstedt av Test CA",
         false,
         c.twoInOnePem},
        {"OneInStartFolder", {}, {"kari.CER"}, kKariFromStartFolder, false, "kari.CER"},
        {"Expired",
         c.expired.der,
         {},
         "Til: Gammelt Firma AS (gyldig til 30.06.2021) — fra innstillingene, utstedt av Gammel "
         "CA\nSertifikatet er utløpt",
         true,
         c.expired.der},
        {"NotYetValid",
         c.future.pem,
         {},
         "Til: Per Hansen (gyldig fra 02.01.2098) — fra innstillingene, utstedt av Ny CA\n"
         "Sertifikatet er ikke gyldig ennå",
         true,
         c.future.pem},
        {"NoneInStartFolder", {}, {}, "Fant ingen .cer-fil i startmappen", true, {}},
        {"SeveralInStartFolder",
         {},
         {"a.cer", "b.cer"},
         "Flere .cer-filer i startmappen: velg én",
         true,
         {}},
        {"NamedFileMissing",
         missing,
         {},
         "Finner ikke sertifikatfilen — fra innstillingene",
         true,
         {}},
        {"Ec",
         c.ec.der,
         {},
         "Sertifikatets nøkkeltype støttes ikke — fra innstillingene",
         true,
         c.ec.der},
        {"Unreadable",
         c.garbage,
         {},
         "Sertifikatet kan ikke leses — fra innstillingene",
         true,
         c.garbage},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case gets a new start folder and no settings; the first TearDown answers the SetUp
        // GoogleTest has already run.
        TearDown();
        SetUp();
        for (const std::string& name : k.startFiles)
            PutInStartFolder(c.valid.der, name);
        OpenWithSetting(k.setting);
        // The start folder is new for each case, so its file is given in the table by name and
        // turned into a path here. With two start files or none, k.file is already a full path or
        // empty. "kari.CER" also shows that capitals in the extension do not matter.
        const std::string file = k.startFiles.size() == 1 ? StartFolderFile(k.file) : k.file;
        ExpectLine(k.text, k.warning, file);
    }
}

// A long bank name in the window at its least width and when grown: the name
// is cut at a word, never in the middle of one, and the dates stay.
TEST_F(RecipientLineTest, LongBankNameKeepsItsDatesAndIsCutAtAWord)
{
    OpenWithSetting(s_certs->bank.der);
    const QString dates = QStringLiteral(" (gyldig til 14.12.2028)");
    const QString full = "Til: Sparebanken Øst ASA – Filmottak" + dates +
                         " — fra innstillingene, utstedt av Buypass Class 3 CA 3";
    // Text() is the whole line whatever the room; ShownText(), used below, is what was fitted into
    // the label.
    EXPECT_EQ(Line().Text(), full);
    const QLabel* label = Line().Label();

    dialog().resize(dialog().minimumSize());
    // Lets the layout and the line react to the new size before the shown text is read.
    QCoreApplication::processEvents();
    const QString least = Line().ShownText();
    // Without this the checks below would say nothing about shortening.
    ASSERT_NE(least, full) << "the case needs a name too long for the least width";
    EXPECT_LE(label->fontMetrics().horizontalAdvance(least), label->contentsRect().width());
    EXPECT_TRUE(least.startsWith(QStringLiteral("Til: Sparebanken"))) << least.toStdString();
    EXPECT_TRUE(least.endsWith(QChar(0x2026) + dates)) << least.toStdString();
    // Takes away "Til: " (5), the ellipsis (1) and the dates. "Til: Sparebanken… (gyldig til
    // 14.12.2028)" has 41 characters and the dates 24, so 41 - 6 - 24 = 11 are left:
    // "Sparebanken".
    const QString shownName = least.mid(5, least.size() - 6 - dates.size());
    // The space added must match as well, so the cut lies at the end of a word of the full name.
    EXPECT_TRUE(QStringLiteral("Sparebanken Øst ASA – Filmottak").startsWith(shownName + u' '))
        << shownName.toStdString();

    // The 400 pixels beyond the text leave room for what shares the row with the label.
    dialog().resize(label->fontMetrics().horizontalAdvance(full) + 400, dialog().height());
    QCoreApplication::processEvents();
    EXPECT_EQ(Line().ShownText(), full);

    // The line has a row of its own along the bottom, clear of the other controls.
    const QRect line = Line().geometry();
    EXPECT_GT(line.top(), dialog().SaveLogButton()->geometry().bottom());
    EXPECT_FALSE(line.intersects(Control<QWidget>("divider")->geometry()));
    EXPECT_FALSE(line.intersects(Control<QWidget>("creditPicture")->geometry()));
}

// During a run the recipient stays in view beside the progress, but cannot be
// changed.
TEST_F(RecipientLineTest, TheRecipientStaysInViewDuringARun)
{
    OpenWithSetting(s_certs->valid.der);
    const std::string source = StartFolderFile("data.txt");
    WriteFile(source, std::string(std::size_t{4} << 20, 'x'));
    dialog().SourceCombo()->setEditText(Q(source));
    dialog().TargetCombo()->setEditText(Q(source + ".encrypt"));
    ScriptedSeam seam;
    // Queued now for the box that closes the run, which comes up after the block below has ended.
    seam.AnswerBox(Answer::Ok);
    {
        // Lives to the end of the block: the checks inside see a run in progress, and
        // WaitForRunEnd comes after held is gone, so that the run can finish.
        HeldRun held(dialog());
        dialog().OnOK();
        // Past this point the run is known to have started and not ended, so the checks do not
        // depend on how fast it is.
        ASSERT_TRUE(held.WaitUntilHeld());
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog().RunProgress()->isVisible());
        EXPECT_TRUE(Line().isVisible());
        EXPECT_EQ(Line().Text(), kKariFromSettings);
        EXPECT_TRUE(Line().ShownText().startsWith(kKari)) << Line().ShownText().toStdString();
        EXPECT_FALSE(Line().geometry().intersects(dialog().RunProgress()->geometry()));
        EXPECT_FALSE(Line().ChooseButton()->isEnabled());
        // The label is a second way to the chooser beside the button, so a disabled button alone
        // would not keep the recipient fixed.
        QTest::mouseClick(Line().Label(), Qt::LeftButton);
        EXPECT_TRUE(seam.fileDialogs().empty()) << "the recipient changed during a run";
    }
    WaitForRunEnd(dialog());
    // Both have to go back once the run is over, or the recipient could not be changed without a
    // new window.
    EXPECT_TRUE(Line().ChooseButton()->isEnabled());
    EXPECT_FALSE(dialog().RunProgress()->isVisible());
}

TEST_F(RecipientLineTest, ChooseButtonSitsBetweenSaveLogAndRunInTabOrder)
{
    OpenDialog();
    QPushButton* choose = Line().ChooseButton();
    EXPECT_EQ(choose->text(), QStringLiteral("Velg &mottaker..."));
    // The focus chain also holds widgets that Tab passes over. The loop skips those without the
    // TabFocus bit and stops at the second one that has it, so labels between the buttons do not
    // disturb the order tested.
    QWidget* w = dialog().SaveLogButton();
    std::vector<QWidget*> next;
    while (next.size() < 2) {
        w = w->nextInFocusChain();
        if (w->focusPolicy() & Qt::TabFocus)
            next.push_back(w);
    }
    EXPECT_EQ(next[0], choose);
    EXPECT_EQ(next[1], Control<QPushButton>("runButton"));
}

// Opens the chooser one of the ways the window offers it.
enum class Way { Button, Line, Menu };

class ChooseRecipientTest : public RecipientLineTest {
protected:
    void Choose(Way way)
    {
        // Mouse clicks and the menu go through the widgets themselves, so the connections to the
        // chooser are tested too.
        switch (way) {
        case Way::Button:
            QTest::mouseClick(Line().ChooseButton(), Qt::LeftButton);
            break;
        case Way::Line:
            QTest::mouseClick(Line().Label(), Qt::LeftButton);
            break;
        case Way::Menu:
            PickFromContextMenu(QStringLiteral("Velg &mottaker..."));
            break;
        }
    }

    // Opens the window's context menu and picks the item with `text`; returns
    // whether the item could be picked.
    bool PickFromContextMenu(const QString& text)
    {
        bool picked = false;
        // Set up before the event is sent, because the menu is handled while it is open, inside
        // that sendEvent.
        WhenOpen menu(
            [&](QWidget* popup) {
                auto* contextMenu = qobject_cast<QMenu*>(popup);
                // ASSERT leaves the lambda alone, not the function around it; ran() and picked
                // tell the outcome outside.
                ASSERT_NE(contextMenu, nullptr);
                QAction* found = nullptr;
                for (QAction* action : contextMenu->actions()) {
                    // Both sides lose their marks, as the menu gives out the letters itself and
                    // may mark another one than the text asked for.
                    if (WithoutLetter(action->text()) == WithoutLetter(text)) {
                        found = action;
                    }
                }
                // A missing item and a disabled one count the same: the menu is closed, nothing is
                // triggered and the caller gets false.
                if (found == nullptr || !found->isEnabled()) {
                    contextMenu->close();
                    return;
                }
                picked = true;
                // Return triggers the active item, so it has to be made active first.
                contextMenu->setActiveAction(found);
                QTest::keyClick(contextMenu, Qt::Key_Return);
            },
            WhenOpen::Popup);
        const QPoint at(5, dialog().height() - 5);
        // The event carries the point twice, in the window's coordinates and the screen's, and
        // both must mean the same spot.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog().mapToGlobal(at));
        QCoreApplication::sendEvent(&dialog(), &event);
        EXPECT_TRUE(menu.ran());
        return picked;
    }
};

// An administrator's default recipient: offered in the context menu when one
// exists, and taken back by removing the user's own choice.
TEST_F(ChooseRecipientTest, DefaultRecipientItemRemovesTheUsersOwnChoice)
{
    const QString item = QStringLiteral("Bruk standardmottakeren");
    const struct {
        const char* name;
        const char* defaultLine; // nullptr: no default file
        const char* userLine;    // the user's own CertificateFile line, or ""
        bool offered;
        // The item is offered when the administrator's file names a certificate, and enabled when
        // the user's file has a CertificateFile line of its own. An empty line counts: it picks
        // the start folder and so hides the default. Without a line the default already applies
        // and there is nothing to remove.
        bool enabled;
    } cases[] = {
        {"StartFolderHidesTheDefault", "CertificateFile=%1\n", "CertificateFile=\n", true, true},
        {"OwnFileHidesTheDefault", "CertificateFile=%1\n", "CertificateFile=%1\n", true, true},
        {"DefaultAlreadyApplies", "CertificateFile=%1\n", "", true, false},
        {"NoDefaultFile", nullptr, "CertificateFile=%1\n", false, false},
        {"EmptyDefault", "CertificateFile=\n", "CertificateFile=%1\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // An expired certificate, so that a recipient from the start folder shows as a warning and
        // cannot be mistaken for the default.
        PutInStartFolder(s_certs->expired.der, "gammel.cer");
        const std::string defaults = StartFolderFile("admin.ini");
        // The administrator names the valid certificate, the user an EC one.
        const auto line = [](const char* pattern, const std::string& path) {
            // A pattern without "%1" comes back unchanged, which the empty lines of the table
            // need; QString::arg would warn about the missing mark.
            return QString::fromUtf8(pattern).replace(QStringLiteral("%1"), Q(path));
        };
        if (c.defaultLine != nullptr)
            WriteFile(defaults,
                      "[System]\n" + line(c.defaultLine, s_certs->valid.der).toStdString());
        // Given the path even when no file was written there: NoDefaultFile tests just that.
        UseDefaultSettings({defaults});
        // InFile1 is a key the menu item has no business with; it must still be there after the
        // user's choice is removed.
        WriteSettings(QStringLiteral("InFile1=/data/a.txt\n") + line(c.userLine, s_certs->ec.der));
        OpenDialog();

        // Looks at the menu without choosing anything.
        bool offered = false;
        bool enabled = false;
        {
            // Reads the item's state and closes the menu again, so the settings stay as they were
            // for the pick further down.
            WhenOpen look(
                [&](QWidget* popup) {
                    for (QAction* action : qobject_cast<QMenu*>(popup)->actions()) {
                        if (WithoutLetter(action->text()) == item) {
                            offered = true;
                            enabled = action->isEnabled();
                        }
                    }
                    popup->close();
                },
                WhenOpen::Popup);
            const QPoint at(5, dialog().height() - 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, dialog().mapToGlobal(at));
            QCoreApplication::sendEvent(&dialog(), &event);
            ASSERT_TRUE(look.ran());
        }
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(enabled, c.enabled);
        // Nothing can be picked here. An item that is not offered leaves enabled at false, which
        // is why the table has false for both.
        if (!c.enabled)
            continue;

        EXPECT_TRUE(Line().IsWarning()); // the start folder's or the user's own, both wrong
        ASSERT_TRUE(PickFromContextMenu(item));
        // The user's key is gone, the rest of the file stays, the default applies,
        // named as the administrator's.
        EXPECT_EQ(SettingsBytes(), QByteArray("[System]\nInFile1=/data/a.txt\n"));
        // The user's line named the Ed25519 certificate or nothing, so this path can only come
        // from the administrator's file, without the window being opened again.
        EXPECT_EQ(dialog().Run().CertificateFile(), Q(s_certs->valid.der));
        ExpectLine(kKari + " — valgt av IT-avdelingen, utstedt av Test CA", false,
                   s_certs->valid.der);
    }
}

// The name a filter shows, and its patterns (in its last parentheses).
std::pair<QString, QString> SplitFilter(const QString& filter)
{
    // The name shown may hold parentheses itself, so the last pair is taken. "Alle filer (*.*)
    // (*)" gives "Alle filer (*.*)" and, with the closing parenthesis chopped off, "*".
    const qsizetype open = filter.lastIndexOf(u'(');
    return {filter.left(open).trimmed(), filter.mid(open + 1).chopped(1)};
}

TEST_F(ChooseRecipientTest, EveryWayOpensTheDialogAndTheChoiceIsStoredAndShown)
{
    for (const Way way : {Way::Button, Way::Line, Way::Menu}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Each way starts from no recipient and no settings, so a choice stored by the one before
        // cannot make the next one pass.
        TearDown();
        SetUp();
        OpenDialog();
        ExpectLine("Fant ingen .cer-fil i startmappen", true, {});

        ScriptedSeam seam;
        // The answer is queued before the chooser opens; the valid certificate raises no question,
        // so no box is scripted.
        seam.AnswerFileDialog(Q(s_certs->valid.pem));
        Choose(way);

        ASSERT_EQ(seam.fileDialogs().size(), 1u);
        const FileDialogRequest& asked = seam.fileDialogs()[0];
        EXPECT_EQ(asked.kind, FileDialogKind::Open);
        EXPECT_TRUE(asked.fileMustExist);
        EXPECT_EQ(asked.title, QStringLiteral("Velg mottakerens sertifikat"));
        // Both filters are indexed below, so a wrong count has to stop the test here.
        ASSERT_EQ(asked.nameFilters.size(), 2);
        EXPECT_EQ(SplitFilter(asked.nameFilters[0]),
                  std::make_pair(QStringLiteral("Sertifikater (*.cer *.crt *.pem *.der)"),
                                 QStringLiteral("*.cer *.crt *.pem *.der")));
        EXPECT_EQ(SplitFilter(asked.nameFilters[1]),
                  std::make_pair(QStringLiteral("Alle filer (*.*)"), QStringLiteral("*")));
        // With nothing chosen yet the dialog starts in the folder discovery searches.
        EXPECT_EQ(asked.initialName, dialog().Run().StartDirectory());

        // The file on disk, the value the next run uses and the line shown are checked apart, as
        // each could be left behind.
        EXPECT_EQ(profile().GetProfileString("System", "CertificateFile"), s_certs->valid.pem);
        EXPECT_EQ(dialog().Run().CertificateFile(), Q(s_certs->valid.pem));
        ExpectLine(kKariFromSettings, false, s_certs->valid.pem);
    }
}

TEST_F(ChooseRecipientTest, CancellingChangesNothing)
{
    // The certificate in use has expired, yet cancelling asks nothing about it: no answer to a box
    // is scripted.
    OpenWithSetting(s_certs->expired.der);
    const QByteArray settingsBefore = SettingsBytes();
    const QString lineBefore = Line().Text();
    ScriptedSeam seam;
    // Stands for a dialog closed without a file.
    seam.AnswerFileDialog(QString());
    Choose(Way::Button);
    ASSERT_EQ(seam.fileDialogs().size(), 1u);
    // With a recipient already named, the dialog starts at that file rather than in the start
    // folder.
    EXPECT_EQ(seam.fileDialogs()[0].initialName, Q(s_certs->expired.der));
    EXPECT_EQ(SettingsBytes(), settingsBefore);
    EXPECT_EQ(dialog().Run().CertificateFile(), Q(s_certs->expired.der));
    EXPECT_EQ(Line().Text(), lineBefore);
}

TEST_F(ChooseRecipientTest, StartFolderItemForgetsTheChoiceOnlyWhenThereIsOne)
{
    PutInStartFolder(s_certs->valid.der, "kari.cer");
    OpenDialog();
    // Nothing is stored yet, so the item must be missing or disabled; the valid certificate found
    // in the folder is not a choice.
    EXPECT_FALSE(PickFromContextMenu(QStringLiteral("Bruk sertifikatet i startmappen")))
        << "offered with nothing to forget";

    {
        // Bound to the block, so the scripted answers are used up before the menu is opened again.
        ScriptedSeam seam;
        seam.AnswerFileDialog(Q(s_certs->expired.pem));
        // Choosing an expired certificate is asked about; Ja takes it.
        seam.AnswerBox(Answer::Yes);
        Choose(Way::Menu);
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_EQ(seam.boxes()[0].defaultAnswer, Answer::No);
    }
    // The expired certificate was taken after Ja, but the line goes on warning about it.
    EXPECT_TRUE(Line().IsWarning());
    EXPECT_EQ(profile().GetProfileString("System", "CertificateFile"), s_certs->expired.pem);

    EXPECT_TRUE(PickFromContextMenu(QStringLiteral("Bruk sertifikatet i startmappen")));
    // With "absent" as the fallback, "" shows that the key is there and empty. Forgetting writes
    // an empty choice, whereas the item for the administrator's default removes the key.
    EXPECT_EQ(profile().GetProfileString("System", "CertificateFile", "absent"), "");
    EXPECT_TRUE(dialog().Run().CertificateFile().isEmpty());
    ExpectLine(kKariFromStartFolder, false, StartFolderFile("kari.cer"));
}

TEST_F(ChooseRecipientTest, TheNextRunEncryptsForTheChosenCertificate)
{
    OpenDialog();
    {
        // The first seam ends with its block, before the second one is made for the run.
        ScriptedSeam seam;
        seam.AnswerFileDialog(Q(s_certs->valid.der));
        Choose(Way::Button);
    }
    const std::string source = StartFolderFile("data.txt");
    WriteFile(source, "for Kari");
    dialog().SourceCombo()->setEditText(Q(source));
    dialog().TargetCombo()->setEditText(Q(source + ".encrypt"));
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    // The window stays open between choice and run, so the run has to take the new recipient
    // without rereading the settings in a new window.
    RunToEnd();
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("Kryptering avsluttet")))
        << seam.boxes()[0].text.toStdString();
    // Decrypted by OpenSSL rather than by the program's own code, with the key of the chosen
    // certificate. The start folder holds no certificate, so the recipient can only be the one
    // chosen.
    const Decrypted back = DecryptWithOpenSsl(source + ".encrypt", s_certs->valid);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.bytes, "for Kari");
}

TEST_F(RecipientLineTest, LineFollowsTheFolderBeforeARunAndOnComingBack)
{
    enum class Then { Run, ComeBack };
    for (const Then then : {Then::Run, Then::ComeBack}) {
        SCOPED_TRACE(then == Then::Run ? "run" : "come back");
        TearDown();
        SetUp();
        OpenDialog();
        // The folder is still empty, so the line begins by saying that no certificate was found.
        EXPECT_TRUE(Line().IsWarning());
        // A certificate put into the start folder while the window is open.
        PutInStartFolder(s_certs->valid.der, "kari.cer");
        // The line does not watch the folder: it still shows what was read when the window opened,
        // until a run or a return to the window makes it look again.
        EXPECT_TRUE(Line().IsWarning()) << "read again without a reason";
        if (then == Then::Run) {
            const std::string source = StartFolderFile("data.txt");
            WriteFile(source, "plain");
            dialog().SourceCombo()->setEditText(Q(source));
            dialog().TargetCombo()->setEditText(Q(source + ".encrypt"));
            ScriptedSeam seam;
            seam.AnswerBox(Answer::Ok);
            RunToEnd();
        } else {
            // The event says that the activation changed, not which way. The window has to be
            // active for it to mean coming back.
            ASSERT_TRUE(dialog().isActiveWindow());
            // Sent by hand, so the test needs no second window to take the focus and give it back.
            QEvent activated(QEvent::ActivationChange);
            QCoreApplication::sendEvent(&dialog(), &activated);
        }
        ExpectLine(kKariFromStartFolder, false, StartFolderFile("kari.cer"));
    }
}

TEST_F(RecipientLineTest, RunAsksFirstWhenTheDatesAreWrong)
{
    struct Case {
        const char* name;
        // Points into s_certs, which outlives the table. The same certificate is named in the
        // settings and supplies the key that decrypts the result.
        const TestCertificate* certificate;
        bool targetExists;
        std::vector<Answer> answers;
        QStringList boxes; // beginnings of the boxes' texts
        bool encrypted;
    };
    const Certificates& c = *s_certs;
    // Written out whole, although boxes holds beginnings: the loop below also compares for
    // equality to tell the questions about dates from the other boxes.
    const QString expired = QStringLiteral(
        "Sertifikatet er utløpt: Gammelt Firma AS (utstedt av Gammel CA) var gyldig til "
        "30.06.2021.\nBe mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».\nVil du kryptere likevel?");
    const QString future = QStringLiteral(
        "Sertifikatet er ikke gyldig ennå: Per Hansen (utstedt av Ny CA) er gyldig fra "
        "02.01.2098.\nBe mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».\nVil du kryptere likevel?");
    const std::vector<Case> cases{
        {"ExpiredNo", &c.expired, false, {Answer::No}, {expired}, false},
        {"ExpiredYes",
         &c.expired,
         false,
         {Answer::Yes, Answer::Ok},
         {expired, "Kryptering avsluttet"},
         true},
        {"NotYetValidNo", &c.future, false, {Answer::No}, {future}, false},
        {"NotYetValidYes",
         &c.future,
         false,
         {Answer::Yes, Answer::Ok},
         {future, "Kryptering avsluttet"},
         true},
        // The dates come before replacing, so a Ja to replacing is never
        // followed by a refusal; a no to the dates asks nothing more.
        {"DatesNo", &c.expired, true, {Answer::No}, {expired}, false},
        {"DatesYesThenReplaceNo",
         &c.expired,
         true,
         {Answer::Yes, Answer::No},
         {expired, "'"},
         false},
        {"Valid", &c.valid, false, {Answer::Ok}, {"Kryptering avsluttet"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        const std::string source = StartFolderFile("data.txt");
        const std::string target = source + ".encrypt";
        WriteFile(source, "plain data");
        // An older target makes the run ask about replacing it as well, and its content shows
        // later whether it was touched.
        if (k.targetExists)
            WriteFile(target, "older target");
        OpenWithSetting(k.certificate->der);
        dialog().SourceCombo()->setEditText(Q(source));
        dialog().TargetCombo()->setEditText(Q(target));

        ScriptedSeam seam;
        for (const Answer answer : k.answers)
            seam.AnswerBox(answer);
        RunToEnd();

        // The count comes before the texts, so that the index below stays within both lists. An
        // extra question, such as one about replacing after a no to the dates, fails here.
        ASSERT_EQ(seam.boxes().size(), static_cast<std::size_t>(k.boxes.size()));
        for (qsizetype i = 0; i < k.boxes.size(); ++i) {
            const Prompt& box = seam.boxes()[static_cast<std::size_t>(i)];
            EXPECT_TRUE(box.text.startsWith(k.boxes[i])) << box.text.toStdString();
            // The question about replacing begins with the quoted file name, hence the apostrophe.
            // The closing box matches none of the three and is no question.
            if (box.text == expired || box.text == future || box.text.startsWith(u'\'')) {
                EXPECT_EQ(box.kind, PromptKind::Question);
                // Enter answers Nei.
                EXPECT_EQ(box.defaultAnswer, Answer::No);
            }
        }
        if (k.encrypted) {
            // Opens with the key of the very certificate the user accepted, so a Ja cannot have
            // led to another recipient.
            const Decrypted back = DecryptWithOpenSsl(target, *k.certificate);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.bytes, "plain data");
            EXPECT_GT(dialog().LogListBox()->count(), 0);
        } else {
            // Stopped before the run began: the log starts afresh with one line saying why.
            ASSERT_EQ(dialog().LogListBox()->count(), 1);
            const QString line = dialog().LogListBox()->item(0)->text();
            EXPECT_TRUE(line.contains(QStringLiteral("Krypteringen ble ikke startet: ")))
                << line.toStdString();
            EXPECT_TRUE(
                line.contains(k.answers.back() == Answer::No && k.boxes.size() > 1
                                  ? QStringLiteral("du svarte Nei til å erstatte")
                                  : QStringLiteral("du svarte Nei til å bruke det likevel")))
                << line.toStdString();
            // A file that was there before must still be there with its old content, and where
            // none was, none may be left.
            EXPECT_EQ(QFile::exists(Q(target)), k.targetExists);
            if (k.targetExists) {
                EXPECT_EQ(ReadFile(target), "older target");
            }
        }
    }
}

// A certificate that is a pipe whose writer never writes (the start folder's
// only .cer, or the file the settings name) is refused unread: the line says
// why, and a run fails at once instead of waiting on it.
TEST_F(RecipientLineTest, PipeAsCertificateIsRefusedUnread)
{
    // The failure tested for is waiting without end on the pipe, which would otherwise stop the
    // whole test program instead of failing this test.
    const HangGuard guard("a window with a pipe as its certificate");
    const struct {
        const char* name;
        bool named;
        QString line;
    } cases[] = {
        {"OnlyCerOfTheStartFolder", false,
         QStringLiteral("Sertifikatet er ikke en vanlig fil — fra startmappen")},
        {"NamedInTheSettings", true,
         QStringLiteral("Sertifikatet er ikke en vanlig fil — fra innstillingene")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // A folder apart from the start folder, so the named pipe can only be reached through the
        // settings.
        TempDir certs;
        const std::string pipe = c.named ? certs / "recipient.cer" : StartFolderFile("only.cer");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Linux opens a pipe read-write without waiting for another end; write-only with
        // O_NONBLOCK would fail while nobody reads. With this end open and silent, a reader would
        // get neither data nor an end of file, and so would wait.
        const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        if (c.named)
            OpenWithSetting(pipe);
        else
            OpenDialog();
        // The line alone must say it already, as opening the window reads the certificate too.
        ExpectLine(c.line, true, pipe);

        WriteFile(StartFolderFile("data.txt"), "plain");
        dialog().SourceCombo()->setEditText(Q(StartFolderFile("data.txt")));
        dialog().TargetCombo()->setEditText(Q(StartFolderFile("data.txt.encrypt")));
        ScriptedSeam seam;
        seam.AnswerBox(Answer::Ok); // the failure
        seam.AnswerBox(Answer::Ok); // the summary
        RunToEnd();
        ::close(writer);
        // Both boxes have to be there before the first one's detail is looked at.
        ASSERT_EQ(seam.boxes().size(), 2u);
        // The box's English detail says why.
        EXPECT_TRUE(seam.boxes()[0].detail.contains(QStringLiteral("Not a regular file")))
            << seam.boxes()[0].detail.toStdString();
        EXPECT_FALSE(fs::exists(StartFolderFile("data.txt.encrypt")));
    }
}

// A settings file that is there but cannot be read is named after the
// recipient, and the line warns; a certificate of the start folder is still used.
TEST_F(RecipientLineTest, SkippedSettingsFileIsNamedAndDiscoveryStillUsed)
{
    const auto makeForeignLink = [](const std::string& ini) {
        // Giving the link to another user takes root. Without it the case reports false and is
        // skipped.
        if (::geteuid() != 0)
            return false;
        const passwd* nobody = ::getpwnam("nobody");
        // The settings behind the link name a certificate, so following the link would show on the
        // line as another recipient.
        WriteFile(ini + ".real", "[System]\nCertificateFile=/planted.cer\n");
        fs::create_symlink(ini + ".real", ini);
        // lchown changes the link itself, not the file it points to. The fixed number is used
        // where there is no such account, and a group of -1 leaves the group unchanged.
        return ::lchown(ini.c_str(), nobody ? nobody->pw_uid : 65534, static_cast<gid_t>(-1)) == 0;
    };
    const struct {
        const char* name;
        std::function<bool(const std::string& ini)> make; // false: cannot be made here
        QString reason;
    } cases[] = {
        {"TooLarge",
         [](const std::string& ini) {
             // The last line alone is 1,048,576 characters after its semicolon, so the whole file
             // is over 1 MiB. The key before it would take effect if the file were read in spite
             // of its size.
             WriteFile(ini, "[System]\nCertificateFile=/planted.cer\n;" +
                                std::string(std::size_t{1} << 20, 'x'));
             return true;
         },
         QStringLiteral("den er større enn 1 MiB")},
        {"Folder", [](const std::string& ini) { return fs::create_directory(ini); },
         QStringLiteral("den er ikke en vanlig fil")},
        {"ForeignLink", makeForeignLink,
         QStringLiteral("den er en lenke som tilhører en annen bruker")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The path may hold a plain file, a folder or a link from the case before. For a link,
        // remove_all takes away the link and not its target, so the ".real" file is removed apart.
        fs::remove_all(IniPath().toStdString());
        fs::remove(IniPath().toStdString() + ".real");
        // Skips this case and goes on with the others, where GTEST_SKIP would end the whole test.
        if (!c.make(IniPath().toStdString())) {
            std::cout << "[  SKIPPED ] " << c.name << ": needs root\n";
            continue;
        }
        PutInStartFolder(s_certs->valid.der, "kari.cer");
        OpenDialog();
        // The recipient is found and valid, and still the line warns: the notice about the
        // settings file is enough for that.
        ExpectLine(kKariFromStartFolder +
                       QStringLiteral("\nInnstillingsfilen %1 ble ikke brukt: %2")
                           .arg(IniPath(), c.reason),
                   true, StartFolderFile("kari.cer"));
    }
    // The last case may leave a link or a folder where later tests expect to write a settings
    // file.
    fs::remove_all(IniPath().toStdString());
}

// A readable settings file adds nothing to the line.
TEST_F(RecipientLineTest, UsableSettingsFileIsNotMentioned)
{
    WriteSettings(QStringLiteral("DontShowAddExtension=1\n"));
    PutInStartFolder(s_certs->valid.der, "kari.cer");
    OpenDialog();
    // The text is compared whole, so a notice added after the recipient would fail, and no warning
    // is expected.
    ExpectLine(kKariFromStartFolder, false, StartFolderFile("kari.cer"));
}

} // namespace
} // namespace parcelock::test
