// The target follows a new source unless the user chose the target: the rule,
// each way a source changes in the window, and a run after a pick from the list.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "tests/support/test_support.h"
#include "ui/target_name.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

namespace parcelock::test {
namespace {

// The target is replaced when it is blank or when, blanks aside, it equals what the rule makes of
// the previous source. With "/d/name." before, the proposal was "/d/name.encrypt", so that target
// gives way to "/d/other.encrypt". Anything else counts as the user's choice, even the same name
// in other letter case. A source that already ends in ".Encrypt" gets a second extension, or the
// target would be the source itself.
TEST(TargetNameTest, TargetAfterSourceChange)
{
    const struct {
        const char* name;
        QString previous;
        QString current;
        QString target;
        QString expected;
    } cases[] = {
        {"EmptyTargetIsFilled", "", "/d/a.dat", "", "/d/a.dat.encrypt"},
        {"BlankTargetIsFilled", "/d/x", "/d/a.dat", " \t", "/d/a.dat.encrypt"},
        {"ProposedTargetFollows", "/d/stor.dat", "/d/betaling.dat", "/d/stor.dat.encrypt",
         "/d/betaling.dat.encrypt"},
        {"ProposedUnderTheRuleFollows", "/d/name.", "/d/other", "/d/name.encrypt",
         "/d/other.encrypt"},
        {"ProposedWithBlanksAroundFollows", " /d/stor.dat ", "/d/b", " /d/stor.dat.encrypt",
         "/d/b.encrypt"},
        {"ChosenTargetStays", "/d/stor.dat", "/d/betaling.dat", "/bank/ut/dagens.encrypt",
         "/bank/ut/dagens.encrypt"},
        {"OtherLetterCaseIsAChoice", "/d/stor.dat", "/d/b.dat", "/d/STOR.dat.encrypt",
         "/d/STOR.dat.encrypt"},
        {"PreviousSourceItselfIsAChoice", "/d/stor.dat", "/d/b.dat", "/d/stor.dat", "/d/stor.dat"},
        {"TargetOfAnotherSourceStays", "/d/stor.dat", "/d/b.dat", "/d/c.dat.encrypt",
         "/d/c.dat.encrypt"},
        {"EncryptedSourceNeverProposesItself", "", "/d/x.Encrypt", "", "/d/x.Encrypt.encrypt"},
        {"SourceTrimmed", "", "  /d/a.dat\t", "", "/d/a.dat.encrypt"},
        {"EmptySourceProposesNothing", "/d/stor.dat", " ", "/d/stor.dat.encrypt",
         "/d/stor.dat.encrypt"},
        {"SameSourceAgain", "/d/a", "/d/a", "/d/a.encrypt", "/d/a.encrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TargetAfterSourceChange(c.previous, c.current, c.target), c.expected);
    }
}

// The ways a user can make another file the source. ChangeSource carries each of them out.
enum class Change { Browse, ListPick, Drop, TypeAndLeave };
// How the target field came by its text before the source changes. Empty and Proposed come from
// the settings, Typed and Browsed from SetTarget.
enum class TargetState { Empty, Proposed, Typed, Browsed };

class TargetFollowTest : public RecipientDialogTest {
protected:
    // Full path of a name inside the test's own folder. The file need not exist.
    QString Path(const char* name) const { return dir().filePath(QString::fromUtf8(name)); }

    // Yesterday's file at the top of the source list, today's below it.
    void OpenWithSources(const QString& targetLine)
    {
        // The two files differ in content, so a decrypted result shows which of them was
        // encrypted.
        WriteFile(Path("stor.dat").toStdString(), "yesterday");
        WriteFile(Path("betaling.dat").toStdString(), "today");
        // targetLine is either empty or a whole "OutFile1=..." line with its line break, which is
        // why %3 stands directly before the next key. All values go into one arg() call, so a "%"
        // in a path is not read as a placeholder. DontShowAddExtension=1 keeps the extension
        // notice from opening in the middle of a test.
        WriteSettings(QStringLiteral("InFile1=%1\nInFile2=%2\n%3DontShowAddExtension=1\n"
                                     "CertificateFile=%4\n")
                          .arg(Path("stor.dat"), Path("betaling.dat"), targetLine,
                               QString::fromStdString(s_recipient->der)));
        OpenDialog();
        dialog().activateWindow();
        // Focus changes and the Tab key work as for a user only in an active window, so the tests
        // wait for that first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog()));
    }

    // Called after OpenWithSources, because it works on the open window's fields and buttons.
    void SetTarget(TargetState state, ScriptedSeam& seam)
    {
        QLineEdit* field = dialog().TargetCombo()->lineEdit();
        switch (state) {
        // Nothing to do: the settings have already given the field its text or left it empty.
        case TargetState::Empty:
        case TargetState::Proposed:
            break;
        case TargetState::Typed:
            field->setFocus();
            // Selecting the old text makes the typed path replace it instead of being added to it.
            field->selectAll();
            QTest::keyClicks(field, Path("valgt.encrypt"));
            break;
        case TargetState::Browsed:
            // The answer must be queued before the click, since the click itself asks for the
            // file.
            seam.AnswerFileDialog(Path("valgt.encrypt"));
            QTest::mouseClick(Control<QPushButton>("browseTargetButton"), Qt::LeftButton);
            break;
        }
    }

    // Today's file becomes the source in the given way.
    void ChangeSource(Change change, ScriptedSeam& seam)
    {
        QComboBox* combo = dialog().SourceCombo();
        switch (change) {
        case Change::Browse:
            seam.AnswerFileDialog(Path("betaling.dat"));
            QTest::mouseClick(Control<QPushButton>("browseSourceButton"), Qt::LeftButton);
            break;
        case Change::ListPick: {
            // With the list open, Return on its view picks the current row as a user would. Row 1
            // is InFile2, today's file. Setting the current index alone would only move the
            // highlight.
            combo->showPopup();
            QAbstractItemView* view = combo->view();
            view->setCurrentIndex(view->model()->index(1, 0));
            QTest::keyClick(view, Qt::Key_Return);
            break;
        }
        case Change::Drop: {
            // Both events hold only a pointer to this data, so it has to outlive them. sendEvent
            // handles an event before it returns, so a local object is enough.
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(Path("betaling.dat"))});
            QLineEdit* field = combo->lineEdit();
            const QPoint point = field->rect().center();
            // A real drag enters a widget before it drops there, so the field gets the two events
            // in that order.
            QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &enter);
            QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(field, &drop);
            break;
        }
        case Change::TypeAndLeave:
            combo->lineEdit()->setFocus();
            combo->lineEdit()->selectAll();
            QTest::keyClicks(combo->lineEdit(), Path("betaling.dat"));
            QTest::keyClick(combo->lineEdit(), Qt::Key_Tab); // on to the browse button
            break;
        }
    }
};

// Four ways of changing the source times four states of the target give 16 rounds. The target must
// follow in the Empty and Proposed states and stay in the other two, whichever way the source was
// changed.
TEST_F(TargetFollowTest, EachWayOfChangingTheSource)
{
    const struct {
        const char* name;
        Change change;
    } changes[] = {
        {"Browse", Change::Browse},
        {"ListPick", Change::ListPick},
        {"Drop", Change::Drop},
        {"TypeAndLeave", Change::TypeAndLeave},
    };
    const struct {
        const char* name;
        TargetState state;
        bool follows;
    } states[] = {
        {"Empty", TargetState::Empty, true},
        {"Proposed", TargetState::Proposed, true},
        {"Typed", TargetState::Typed, false},
        {"Browsed", TargetState::Browsed, false},
    };
    for (const auto& change : changes) {
        for (const auto& state : states) {
            SCOPED_TRACE(std::string(change.name) + ", target " + state.name);
            // The framework runs SetUp and TearDown once per test, so each round renews the
            // fixture by hand. The first TearDown ends the framework's own SetUp, and the last
            // SetUp is matched by its final TearDown.
            TearDown();
            SetUp();
            const bool proposed = state.state == TargetState::Proposed;
            OpenWithSources(proposed ? QStringLiteral("OutFile1=%1\n").arg(Path("stor.dat.encrypt"))
                                     : QString());
            // Made anew in each round, so no answer is carried over. Its destructor puts the
            // previous prompter back.
            ScriptedSeam seam;
            SetTarget(state.state, seam);
            const QString before = dialog().TargetCombo()->currentText();
            // Checks the starting point: a Proposed, Typed or Browsed target that was in fact
            // empty would follow for the wrong reason.
            ASSERT_EQ(before.isEmpty(), state.state == TargetState::Empty);

            ChangeSource(change.change, seam);

            EXPECT_EQ(dialog().SourceCombo()->currentText(), Path("betaling.dat"));
            // A following target is named after today's file. One the user chose must be exactly
            // the text it was before the change.
            EXPECT_EQ(dialog().TargetCombo()->currentText(),
                      state.follows ? Path("betaling.dat.encrypt") : before);
        }
    }
}

// Pick yesterday's file, then today's: the target keeps following, and a run
// started with Enter writes today's file under today's name.
TEST_F(TargetFollowTest, RunAfterAPickFromTheListWritesTheNewSourcesTarget)
{
    OpenWithSources(QStringLiteral("OutFile1=%1\n").arg(Path("stor.dat.encrypt")));
    // Yesterday's message already lies under the old target name. A run that still used that name
    // would have to replace it, which the last check would show.
    WriteFile(Path("stor.dat.encrypt").toStdString(), "yesterday's message");
    ScriptedSeam seam;
    ChangeSource(Change::ListPick, seam);
    ASSERT_EQ(dialog().TargetCombo()->currentText(), Path("betaling.dat.encrypt"));

    // Just one answer is queued. Today's target doesn't exist yet, so no question about replacing
    // it is expected.
    seam.AnswerBox(Answer::Ok); // the summary
    QTest::keyClick(dialog().SourceCombo()->lineEdit(), Qt::Key_Return);
    // The key press starts the run, and the results may be read only once the run has ended.
    WaitForRunEnd(dialog());

    // Exactly one box means that nothing was asked before the summary. The check also has to come
    // before boxes()[0] is read.
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_TRUE(seam.boxes()[0].text.startsWith(QStringLiteral("Kryptering avsluttet")))
        << seam.boxes()[0].text.toStdString();
    // Decrypting with the recipient's key proves more than the file's name does: "today" can only
    // have come from the new source.
    const Decrypted back =
        DecryptWithOpenSsl(Path("betaling.dat.encrypt").toStdString(), *s_recipient);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.bytes, "today");
    EXPECT_EQ(ReadFile(Path("stor.dat.encrypt").toStdString()), "yesterday's message");
}

} // namespace
} // namespace parcelock::test
