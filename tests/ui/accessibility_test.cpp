// What a screen reader finds: a Norwegian name on every control that can take
// the focus, in the window and in each box, labels tied to their fields, and the
// end of a run announced.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "tests/support/test_support.h"
#include "ui/about_dialog.h"
#include "ui/activity_log.h"
#include "ui/extension_notice.h"
#include "ui/log_list.h"
#include "ui/recipient_line.h"
#include "ui/ui_seam.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

namespace parcelock::test {
namespace {

// An object without an accessible interface gives an empty name, so it fails a comparison with an
// expected name instead of crashing.
QString NameOf(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface != nullptr ? iface->text(QAccessible::Name) : QString();
}

// Every object below `iface` that is shown and can take the focus, without a
// name; described by its role and class.
void CollectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0)
{
    // The depth limit ends the walk even if the tree were to loop back on itself.
    if (iface == nullptr || depth > 40)
        return;
    const QAccessible::State state = iface->state();
    // Returning here skips the whole subtree, so the children of a hidden object are not asked for
    // names either.
    if (state.invisible)
        return;
    // Trimming makes a name of nothing but blanks count as missing.
    if (state.focusable && iface->text(QAccessible::Name).trimmed().isEmpty()) {
        // An interface need not have a QObject behind it, as with the rows of an item view; such
        // an entry is listed as "?" with its role number.
        QObject* object = iface->object();
        unnamed << QStringLiteral("%1 (role %2)")
                       .arg(object != nullptr
                                ? QString::fromLatin1(object->metaObject()->className())
                                : QStringLiteral("?"))
                       .arg(static_cast<int>(iface->role()));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        CollectUnnamed(iface->child(i), unnamed, depth + 1);
}

QStringList UnnamedFocusable(QWidget* window)
{
    QStringList unnamed;
    CollectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// Counts the focusable objects too, so that a walk that found nothing fails.
int FocusableCount(QAccessibleInterface* iface, int depth = 0)
{
    // The same cut-offs as in CollectUnnamed, so the count covers the very objects whose names are
    // checked.
    if (iface == nullptr || depth > 40 || iface->state().invisible)
        return 0;
    int count = iface->state().focusable ? 1 : 0;
    for (int i = 0; i < iface->childCount(); ++i)
        count += FocusableCount(iface->child(i), depth + 1);
    return count;
}

// The lower bound guards the name check: an empty list of unnamed objects also comes from a walk
// that reached nothing. It is a minimum, so extra focusable objects do not fail the test.
void ExpectAllNamed(QWidget* window, int atLeast)
{
    EXPECT_GE(FocusableCount(QAccessible::queryAccessibleInterface(window)), atLeast);
    const QStringList unnamed = UnnamedFocusable(window);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
}

using AccessibilityTest = RecipientDialogTest;

TEST_F(AccessibilityTest, EveryControlHasItsNorwegianName)
{
    MainWindow& dlg = OpenDialog();
    // An editable combo box and its line edit are separate accessible objects, so each is looked
    // up and must carry the name itself.
    const struct {
        QWidget* control;
        const char* name;
    } cases[] = {
        {dlg.SourceCombo(), "Kildefil"},
        {dlg.SourceCombo()->lineEdit(), "Kildefil"},
        {dlg.TargetCombo(), "Målfil"},
        {dlg.TargetCombo()->lineEdit(), "Målfil"},
        {dlg.findChild<QPushButton*>(QStringLiteral("browseSourceButton")), "Bla etter kildefil"},
        {dlg.findChild<QPushButton*>(QStringLiteral("browseTargetButton")), "Bla etter målfil"},
        {dlg.LogListBox(), "Logg"},
        {dlg.RunProgress(), "Fremdrift"},
        {dlg.RecipientLineWidget(), "Mottaker"},
        {dlg.RecipientLineWidget()->ChooseButton(), "Velg mottaker..."},
        {dlg.SaveLogButton(), "Lagre logg..."},
        {dlg.findChild<QPushButton*>(QStringLiteral("runButton")), "Utfør kryptering"},
        {dlg.findChild<QPushButton*>(QStringLiteral("exitButton")), "Avslutt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(NameOf(c.control), QString::fromUtf8(c.name));
    }
    // The recipient line reads out in full, however much of it fits.
    RecipientLine* line = dlg.RecipientLineWidget();
    // 300 characters are meant to be too wide for the line. The last check proves the shown text
    // really was shortened; without it, the full accessible name would say nothing about the
    // shortened case.
    line->SetText(QString(300, u'x'), QStringLiteral("tip"), false);
    EXPECT_EQ(NameOf(line->Label()), QString(300, u'x'));
    EXPECT_NE(line->ShownText(), line->Text());
}

TEST_F(AccessibilityTest, LabelsAreBuddiesOfTheirFields)
{
    MainWindow& dlg = OpenDialog();
    const struct {
        const char* label;
        QWidget* field;
    } cases[] = {
        {"Kildefil (&flatfil):", dlg.SourceCombo()},
        {"Målfil (&kryptert fil):", dlg.TargetCombo()},
        {"Logg:", dlg.LogListBox()},
    };
    // Only labels placed directly in the window are searched; one nested inside another widget
    // would not be found.
    const QList<QLabel*> labels = dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The text is compared with its ampersand, so the shortcut letter is part of what is
        // checked. The buddy is what that shortcut moves the focus to.
        const auto it = std::find_if(labels.begin(), labels.end(), [&](const QLabel* label) {
            return label->text() == QString::fromUtf8(c.label);
        });
        ASSERT_NE(it, labels.end());
        EXPECT_EQ((*it)->buddy(), c.field);
    }
}

TEST_F(AccessibilityTest, WindowTreeNamesEveryFocusableObject)
{
    WriteSettings(QStringLiteral("InFile1=/data/a.txt\nOutFile1=/data/a.txt.encrypt\n"));
    MainWindow& dlg = OpenDialog();
    ExpectAllNamed(&dlg, 8);
    // With lines in the log.
    for (int i = 0; i < 5; ++i)
        dlg.Log().LogMessage(QStringLiteral("linje %1").arg(i));
    // The second walk also meets the five log rows, which the list exposes as accessible children
    // of its own.
    ExpectAllNamed(&dlg, 8);
}

// Message boxes, the extension notice and the About box, walked while open.
TEST_F(AccessibilityTest, EachBoxNamesEveryFocusableObject)
{
    OpenDialog();
    // Runs while a box is open and must end by closing it, since the call that opened the box does
    // not return before that.
    const auto walkAndClose = [](QWidget* window, int atLeast) {
        ExpectAllNamed(window, atLeast);
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            // Open the detail too, when the box has some.
            for (QAbstractButton* button : box->buttons()) {
                // Both the role and the word are required, so that another button, such as the one
                // for choosing a recipient, is not clicked by mistake.
                if (box->buttonRole(button) == QMessageBox::ActionRole &&
                    button->text().contains(QStringLiteral("detaljer"))) {
                    button->click();
                    // Opening the detail must add at least one focusable object: the failure box
                    // goes from at least 3 to at least 4.
                    ExpectAllNamed(window, atLeast + 1);
                }
            }
        }
        window->close();
    };
    // Each entry opens one box and blocks until it is closed; atLeast is the fewest focusable
    // objects the box must have when it appears.
    const struct {
        const char* name;
        std::function<void()> open;
        int atLeast;
    } boxes[] = {
        {"Question",
         [] {
             ShowPrompt(MakePrompt(PromptKind::Question, QStringLiteral("Vil du erstatte den?")));
         },
         2},
        {"FailureWithDetailAndChooser",
         [] {
             Prompt prompt = MakePrompt(PromptKind::Notice,
                                        QStringLiteral("Det finnes ikke noe mottakersertifikat."));
             prompt.detail = QStringLiteral("Error: ...");
             prompt.extraButton = QStringLiteral("Velg &mottaker...");
             ShowPrompt(prompt);
         },
         3},
        {"ExtensionNotice",
         [this] {
             ExtensionNotice notice(profile(), &dialog());
             notice.exec();
         },
         2},
        {"About",
         [this] {
             AboutDialog about(&dialog());
             about.exec();
         },
         1},
    };
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.name);
        // Must be in place before the box opens, because nothing after box.open() runs while the
        // box is up. ran() then shows that the walk took place, as a box that never opened would
        // otherwise pass.
        WhenOpen walk([&](QWidget* window) { walkAndClose(window, box.atLeast); });
        box.open();
        EXPECT_TRUE(walk.ran());
    }
}

TEST_F(AccessibilityTest, EndOfARunIsAnnounced)
{
    // A successful run shows one box and a failed one two, yet both must make exactly one
    // announcement.
    const struct {
        const char* name;
        bool certificate;
        int boxes;
    } cases[] = {
        {"Success", true, 1},
        {"Failure", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a fresh fixture. The calls stay balanced: the framework's SetUp is
        // undone by the first TearDown here, and the last SetUp by the framework's own TearDown.
        TearDown();
        SetUp();
        const QString source = dir().filePath(QString::fromUtf8(c.name));
        WriteFile(source.toStdString(), "plain");
        // The failing case names none.cer, which the test never writes, so the run has no
        // certificate to use.
        WriteSettings(QStringLiteral("DontShowAddExtension=1\nCertificateFile=%1\n")
                          .arg(c.certificate ? QString::fromStdString(s_recipient->der)
                                             : dir().filePath(QStringLiteral("none.cer"))));
        MainWindow& dlg = OpenDialog();
        dlg.SourceCombo()->setEditText(source);
        dlg.TargetCombo()->setEditText(source + QStringLiteral(".encrypt"));

        // The answers are queued before the run starts, one for each box expected; the count below
        // checks that exactly that many were shown.
        ScriptedSeam seam;
        for (int i = 0; i < c.boxes; ++i)
            seam.AnswerBox(Answer::Ok);
        RunToEnd();

        ASSERT_EQ(seam.boxes().size(), static_cast<std::size_t>(c.boxes));
        const auto& told = seam.announcements();
        ASSERT_EQ(told.size(), 1u);
        // Each announcement is a pair of the object it came from and the kind of event. It has to
        // come from the log list, whose description holds the summary.
        EXPECT_EQ(told[0].first, dlg.LogListBox());
        EXPECT_EQ(told[0].second, QAccessible::Alert);
        // The log carries the summary the last box shows.
        EXPECT_EQ(dlg.LogListBox()->accessibleDescription(), seam.boxes().back().text);
    }
}

} // namespace
} // namespace parcelock::test
