// Ending a run early: the cancel button, Esc, closing the window, the stop
// signals; what each leaves on disk and in the log; the focus after a run; and
// a run that fails for a full file system.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "base/stop_signals.h"
#include "tests/support/test_support.h"
#include "ui/log_list.h"
#include "ui/failure_help.h"
#include "ui/resource_text.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

namespace parcelock::test {
namespace {

// Two shifted left by 30 is 2,147,483,648 bytes. The left operand is already a uintmax_t, since
// the same shift on a 32-bit int would not fit. The run must last long enough for the 10 ms probe
// in RunWithSteps to catch it in progress. A source that is too short shows up there as a step
// count of 0.
constexpr std::uintmax_t kLongSource = std::uintmax_t{2} << 30; // sparse: reads fast as zeros

// Matches the time in front of a log line, with the space that follows it: "[23:59:07] " fits,
// "[24:00:00] " does not.
const QString kStamp = QStringLiteral(R"(\[([01]\d|2[0-3]):[0-5]\d:[0-5]\d\] )");
// A pattern, not the literal text: the time needs at least one digit before the point and exactly
// two after it, as in "0.42". It has no anchors of its own, so that it can also follow kStamp in a
// log line. EachWayOfCancelling also puts it in its lists of boxes, as a marker for "match this as
// a pattern".
const QString kCancelledSummary =
    QStringLiteral(R"(Krypteringen ble avbrutt av brukeren\. Forbrukt tid: \d+\.\d\d sek\.)");

// The anchors make the whole text count, so a second sentence or a trailing newline fails the
// match. A plain $ would let a final newline through.
bool IsCancelledSummary(const QString& text)
{
    return QRegularExpression(QStringLiteral("\\A") + kCancelledSummary + QStringLiteral("\\z"))
        .match(text)
        .hasMatch();
}

// The fixture adds a work folder and the means to act from inside a run. Tests that loop over
// cases call TearDown and SetUp themselves to get a new dialog for each case. m_work is a member
// and outlives those calls, so files from one case are still there in the next unless the test
// removes them.
class RunCancelTest : public RecipientDialogTest {
protected:
    // The settings are written before the dialog is opened. A path to a certificate that does not
    // exist is how the tests below make a run fail.
    void OpenWithCertificate(const std::string& certificate = s_recipient->der)
    {
        WriteSettings(
            QStringLiteral("CertificateFile=%1\nDontShowAddExtension=1\n").arg(Q(certificate)));
        OpenDialog();
    }
    // Source and target live in a folder of their own, so that its listing
    // shows anything a run leaves behind.
    std::string Work(const std::string& name) const { return m_work / name; }
    // resize_file needs an existing file, so MakeEmpty creates it first and hands back its path.
    // Growing it writes no data.
    void MakeLongSource() const { fs::resize_file(MakeEmpty(Work("long.dat")), kLongSource); }
    std::string MakeEmpty(const std::string& path) const
    {
        WriteFile(path, "");
        return path;
    }
    void Type(const std::string& source, const std::string& target)
    {
        dialog().SourceCombo()->setEditText(Q(source));
        dialog().TargetCombo()->setEditText(Q(target));
    }
    // One button with two roles: it reads "&Avbryt" and cancels while a run is going, and reads
    // "&Avslutt" again afterwards.
    QPushButton* ExitButton() { return Control<QPushButton>("exitButton"); }
    QStringList LogLines()
    {
        QStringList lines;
        for (int i = 0; i < dialog().LogListBox()->count(); ++i)
            lines << dialog().LogListBox()->item(i)->text();
        return lines;
    }
    // The four lines of a cancelled run: one summary, no error count.
    void ExpectCancelledLog()
    {
        const QStringList patterns{
            QStringLiteral("Kryptering startet\\."), QStringLiteral("Krypterer filen\\.\\.\\."),
            QStringLiteral("Fra «.*/long\\.dat» til «.*», for .*\\."), kCancelledSummary};
        const QStringList lines = LogLines();
        // The loop below indexes patterns by line number, so the counts must agree first. A
        // failure here leaves this helper but not the test that called it.
        ASSERT_EQ(lines.size(), patterns.size()) << lines.join(u'|').toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpression re(QStringLiteral("\\A") + kStamp + patterns[i] +
                                        QStringLiteral("\\z"));
            EXPECT_TRUE(re.match(lines[i]).hasMatch()) << lines[i].toStdString();
        }
    }

    // Starts the run and calls each step in turn from inside it, the first once
    // the engine is under way, each later one at the next turn of the event loop.
    // Returns the number of steps that ran.
    int RunWithSteps(const std::vector<std::function<void()>>& steps)
    {
        // Both the index of the step to call and, at the end, the number of steps begun.
        std::size_t next = 0;
        QTimer probe;
        probe.setInterval(10);
        // The timer fires inside the event loop that turns during RunToEnd. That is how a step
        // gets to act in the middle of a run.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            // Ticks that come before the run has started, after it has ended or after the last
            // step do nothing.
            if (next >= steps.size() || !dialog().IsRunning())
                return;
            // Holding back the first step until there is progress means that the cancel meets a
            // run with work under way. Later steps do not wait for this.
            if (next == 0 && dialog().RunProgress()->value() == 0)
                return; // not yet writing
            // The index moves on before the step runs, so a step that turns the event loop itself
            // cannot be entered a second time.
            steps[next++]();
        });
        probe.start();
        RunToEnd();
        probe.stop();
        // Less than steps.size() if the run ended too early. Callers compare it with the number
        // they passed, as otherwise their checks would say nothing about cancelling.
        return static_cast<int>(next);
    }

    TempDir m_work;
};

// During the run: what the window offers, then the cancel itself.
struct CancelWay {
    const char* name;
    std::vector<Answer> answers; // to the boxes, in order
    std::vector<QString> boxes;  // the boxes shown: how each one starts
    bool windowStaysOpen;
    std::function<void(RunCancelTest&, MainWindow&, QPushButton*)> cancel;
};

// Runs four ways of cancelling, each with and without an older target, which makes eight runs.
// Each case compares the folder, the log and the boxes with what was there or expected before.
TEST_F(RunCancelTest, EachWayOfCancellingLeavesTheTargetAsItWas)
{
    const std::vector<CancelWay> ways{
        {"Button",
         {Answer::Ok},
         {kCancelledSummary},
         true,
         [](RunCancelTest&, MainWindow&, QPushButton* exit) {
             QTest::mouseClick(exit, Qt::LeftButton);
         }},
        {"Escape",
         {Answer::Ok},
         {kCancelledSummary},
         true,
         [](RunCancelTest&, MainWindow& dlg, QPushButton*) {
             // Sends the key where a user's key press would go. The window itself takes it when no
             // child has the focus.
             QWidget* focus = dlg.focusWidget();
             QTest::keyClick(focus != nullptr ? focus : &dlg, Qt::Key_Escape);
         }},
        {"EscapeInTheLog",
         {Answer::Ok},
         {kCancelledSummary},
         true,
         [](RunCancelTest&, MainWindow& dlg, QPushButton*) {
             QTest::keyClick(dlg.LogListBox(), Qt::Key_Escape);
         }},
        {"CloseAnsweredYes",
         {Answer::Yes},
         {QStringLiteral("En kryptering pågår. Vil du avbryte den og avslutte?")},
         false,
         [](RunCancelTest&, MainWindow& dlg, QPushButton*) { dlg.close(); }},
    };
    // nullopt stands for no file at the target, which differs from an empty file.
    const std::optional<std::string> olderTargets[] = {std::string("older target"), std::nullopt};

    for (const CancelWay& way : ways) {
        for (const auto& older : olderTargets) {
            SCOPED_TRACE(std::string(way.name) + (older ? " onto an older target" : " onto none"));
            // The framework calls SetUp and TearDown once around the whole test body. This pair
            // ends the previous dialog and starts a new one, and the framework's own TearDown ends
            // the last.
            TearDown();
            SetUp();
            // remove_all takes the folder itself as well as its contents, so it has to be made
            // again.
            fs::remove_all(m_work.path());
            fs::create_directory(m_work.path());
            MakeLongSource();
            if (older)
                WriteFile(Work("out.encrypt"), *older);
            // Taken once the source and any older target are in place, so it is exactly what a
            // cancelled run must leave.
            const std::vector<std::string> before = ListFolder(m_work.path());
            OpenWithCertificate();
            Type(Work("long.dat"), Work("out.encrypt"));

            ScriptedSeam seam;
            std::vector<QString> boxes = way.boxes;
            // The replace question comes before the boxes of the cancel, so its answer is queued
            // first and its text goes to the front. For "Button" onto an older target the answers
            // are Yes, Ok and the boxes are the question, then the summary.
            if (older) {
                seam.AnswerBox(Answer::Yes); // replace it
                boxes.insert(boxes.begin(),
                             QStringLiteral("'%1'\nFilen finnes allerede.\nVil du erstatte den? ")
                                 .arg(Q(Work("out.encrypt"))));
            }
            for (Answer answer : way.answers)
                seam.AnswerBox(answer);
            bool offered = false;
            bool cancelRequested = false;
            // Results are only noted inside the step and checked after the run, when the boxes,
            // the log and the folder are final.
            const int steps = RunWithSteps({[&] {
                QPushButton* exit = ExitButton();
                // While running, the button offers the cancel and the log stays usable, which
                // "EscapeInTheLog" relies on, but the source can't be changed.
                offered = exit->isEnabled() && exit->text() == QStringLiteral("&Avbryt") &&
                          dialog().LogListBox()->isEnabled() &&
                          !dialog().SourceCombo()->isEnabled();
                way.cancel(*this, dialog(), exit);
                // Read straight after the cancel, before control goes back to the run.
                cancelRequested = dialog().CancelRequested();
            }});

            ASSERT_EQ(steps, 1) << "the run ended before it could be cancelled";
            EXPECT_TRUE(offered);
            EXPECT_TRUE(cancelRequested);
            EXPECT_FALSE(dialog().IsRunning());
            // Must hold before the loop, which indexes both lists by the same number.
            ASSERT_EQ(seam.boxes().size(), boxes.size());
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const QString& shown = seam.boxes()[i].text;
                // Equality with the pattern string picks out the summary. Its time varies, so it
                // is matched as a pattern, while the questions are compared by how they start.
                if (boxes[i] == kCancelledSummary) {
                    EXPECT_TRUE(IsCancelledSummary(shown)) << shown.toStdString();
                    continue;
                }
                // The replace question adds the existing file's date and size.
                EXPECT_TRUE(shown.startsWith(boxes[i])) << shown.toStdString();
                // Both questions take Nei for a stray Enter.
                EXPECT_EQ(seam.boxes()[i].defaultAnswer, Answer::No);
            }
            // Looks at way.boxes, the list without the replace question, to tell whether this way
            // ends with a summary or with the close question.
            if (way.boxes.back() == kCancelledSummary) {
                EXPECT_EQ(seam.boxes().back().icon, QMessageBox::Information);
            } else {
                EXPECT_EQ(seam.boxes().back().kind, PromptKind::Question);
            }
            EXPECT_EQ(dialog().isVisible(), way.windowStaysOpen);
            if (!way.windowStaysOpen) {
                EXPECT_EQ(dialog().result(), QDialog::Rejected);
            }
            ExpectCancelledLog();

            // The same names as before: no partial target and no temporary file. With no older
            // target, this also shows that none was made.
            EXPECT_EQ(ListFolder(m_work.path()), before);
            if (older) {
                EXPECT_EQ(ReadFile(Work("out.encrypt")), *older);
            }
            EXPECT_EQ(ExitButton()->text(), QStringLiteral("&Avslutt"));
        }
    }
}

TEST_F(RunCancelTest, CloseAnsweredNoKeepsTheRunGoing)
{
    MakeLongSource();
    WriteFile(Work("out.encrypt"), "older target");
    OpenWithCertificate();
    Type(Work("long.dat"), Work("out.encrypt"));

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Yes); // replace the older target
    // No to the question that close() raises; the Ok after it is for the summary of the later
    // cancel.
    seam.AnswerBox(Answer::No);
    seam.AnswerBox(Answer::Ok);
    bool stillRunning = false;
    // The first step closes the window and gets No. The second checks that the run survived that,
    // then cancels it with the button, so that the test need not wait for the long source to
    // finish.
    const int steps = RunWithSteps({
        [&] { dialog().close(); },
        [&] {
            // A second turn of the loop: the run goes on, uncancelled.
            stillRunning =
                dialog().IsRunning() && !dialog().CancelRequested() && dialog().isVisible();
            QTest::mouseClick(ExitButton(), Qt::LeftButton);
        },
    });
    ASSERT_EQ(steps, 2);
    EXPECT_TRUE(stillRunning);
    ASSERT_EQ(seam.boxes().size(), 3u);
    EXPECT_EQ(seam.boxes()[1].text,
              QStringLiteral("En kryptering pågår. Vil du avbryte den og avslutte?"));
    EXPECT_TRUE(IsCancelledSummary(seam.boxes()[2].text)) << seam.boxes()[2].text.toStdString();
    EXPECT_TRUE(dialog().isVisible());
    EXPECT_EQ(ReadFile(Work("out.encrypt")), "older target");
    EXPECT_EQ(ListFolder(m_work.path()), (std::vector<std::string>{"long.dat", "out.encrypt"}));
}

TEST_F(RunCancelTest, StopSignalDuringARunCancelsItAndClosesTheWindow)
{
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TearDown();
        SetUp();
        fs::remove_all(m_work.path());
        fs::create_directory(m_work.path());
        MakeLongSource();
        WriteFile(Work("out.encrypt"), "older target");
        OpenWithCertificate();
        Type(Work("long.dat"), Work("out.encrypt"));
        const StopSignals stopSignals; // fresh handlers: each kind is taken once
        dialog().WatchStopSignals(stopSignals);

        ScriptedSeam seam; // no box after the replace question
        seam.AnswerBox(Answer::Yes);
        // raise delivers the signal to this thread before it returns. With no handler in place,
        // the default action of each of these three signals would end the test process.
        const int steps = RunWithSteps({[&] { raise(signalNumber); }});
        ASSERT_EQ(steps, 1);
        // Just the replace question: a signal neither asks whether to stop nor shows the summary,
        // though the log still gets its summary line.
        EXPECT_EQ(seam.boxes().size(), 1u);
        EXPECT_FALSE(dialog().isVisible());
        EXPECT_EQ(dialog().result(), QDialog::Rejected);
        ExpectCancelledLog();
        EXPECT_EQ(ReadFile(Work("out.encrypt")), "older target");
        EXPECT_EQ(ListFolder(m_work.path()), (std::vector<std::string>{"long.dat", "out.encrypt"}));
    }
}

TEST_F(RunCancelTest, StopSignalOutsideARunClosesTheWindowWithoutAQuestion)
{
    OpenDialog();
    const StopSignals stopSignals;
    dialog().WatchStopSignals(stopSignals);
    ScriptedSeam seam;
    raise(SIGTERM);
    // The window closes from the event loop, not inside raise, so the test has to let the loop
    // turn until it is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog().isVisible(); }));
    EXPECT_EQ(dialog().result(), QDialog::Rejected);
    EXPECT_TRUE(seam.boxes().empty());
    // A window about to close starts no run.
    RunToEnd();
    EXPECT_TRUE(seam.boxes().empty());
    EXPECT_EQ(dialog().LogListBox()->count(), 0);
}

// A stop signal while a real box stands open closes that box, shows no other
// and closes the window.
TEST_F(RunCancelTest, StopSignalWhileABoxIsOpenClosesItAndShowsNoOther)
{
    // The replace question comes before anything is logged, hence 0 lines. The failure box comes
    // during a run whose log ends up with 5.
    const struct {
        const char* name;
        bool olderTarget;
        std::string certificate;
        QString box;  // the start of the box open when the signal comes
        int logLines; // after the run
    } cases[] = {
        {"ReplaceQuestion", true, s_recipient->der, QStringLiteral("'"), 0},
        {"FailureBox", false, "/no/such/recipient.cer",
         HelpString(HelpSentence::CertificateFileMissing), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The work folder is kept between these cases, so a target from the previous case must go
        // first.
        fs::remove(Work("out.encrypt"));
        WriteFile(Work("plain.dat"), "plain");
        if (c.olderTarget)
            WriteFile(Work("out.encrypt"), "older target");
        OpenWithCertificate(c.certificate);
        Type(Work("plain.dat"), Work("out.encrypt"));
        const StopSignals stopSignals;
        dialog().WatchStopSignals(stopSignals);

        // The first box gets the signal; any later one is noted and closed.
        QStringList shown;
        QPointer<QMessageBox> first; // null again once that box is gone
        bool signalled = false;
        QTimer watch;
        // An interval of 0 fires at each turn of the event loop, including the loop a modal box
        // runs. No ScriptedSeam is set up here, so the boxes are real ones.
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The first box may stay up for some ticks after the signal and must not be counted
            // twice. Once it is destroyed the QPointer is null, so a later box at the same address
            // still counts as new.
            if (box == nullptr || box == first)
                return;
            shown << box->text();
            if (!signalled) {
                first = box;
                signalled = true;
                raise(SIGTERM);
            } else {
                // Without this an unexpected box would wait for an answer and the test would hang
                // instead of failing on the count.
                box->close();
            }
        });
        watch.start();
        RunToEnd();
        // Handles events still pending after the run, while the watch can still note a late box.
        QCoreApplication::processEvents();
        watch.stop();

        ASSERT_EQ(shown.size(), 1) << shown.join(u'|').toStdString();
        EXPECT_TRUE(shown[0].startsWith(c.box)) << shown[0].toStdString();
        EXPECT_FALSE(dialog().isVisible());
        EXPECT_EQ(dialog().LogListBox()->count(), c.logLines);
        if (c.olderTarget) {
            EXPECT_EQ(ReadFile(Work("out.encrypt")), "older target");
        } else {
            EXPECT_FALSE(fs::exists(Work("out.encrypt")));
        }
    }
}

// The control that had the focus before a run has it again afterwards.
TEST_F(RunCancelTest, FocusReturnsAfterSuccessFailureAndCancel)
{
    enum class Ending { Success, Failure, Cancel };
    const struct {
        const char* name;
        Ending ending;
        const char* focused; // object name
    } cases[] = {
        {"SuccessFromSource", Ending::Success, "sourceField"},
        {"SuccessFromRunButton", Ending::Success, "runButton"},
        {"FailureFromTarget", Ending::Failure, "targetField"},
        {"CancelFromSource", Ending::Cancel, "sourceField"},
        {"CancelFromTarget", Ending::Cancel, "targetField"},
    };
    WriteFile(Work("small.dat"), "plain");
    MakeLongSource();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fs::remove(Work("out.encrypt"));
        OpenWithCertificate(c.ending == Ending::Failure ? Work("missing.cer") : s_recipient->der);
        dialog().activateWindow();
        Type(Work(c.ending == Ending::Cancel ? "long.dat" : "small.dat"), Work("out.encrypt"));
        QWidget* control = Control<QWidget>(c.focused);
        ASSERT_NE(control, nullptr);
        control->setFocus(Qt::OtherFocusReason);
        // Recorded because the focus may land on a child of the control. Comparing with the
        // control itself at the end would then fail.
        QWidget* focused = dialog().focusWidget(); // a field's line edit
        ASSERT_NE(focused, nullptr);

        ScriptedSeam seam;
        // One Ok is queued for an ending by success or cancel, and a second for a failure.
        seam.AnswerBox(Answer::Ok);
        if (c.ending == Ending::Failure)
            seam.AnswerBox(Answer::Ok);
        QWidget* focusDuringRun = nullptr;
        if (c.ending == Ending::Cancel) {
            ASSERT_EQ(RunWithSteps({[&] {
                          focusDuringRun = dialog().focusWidget();
                          QTest::mouseClick(ExitButton(), Qt::LeftButton);
                      }}),
                      1);
            // The focus has to move during the run, otherwise its return afterwards would prove
            // nothing.
            EXPECT_EQ(focusDuringRun, ExitButton());
            EXPECT_TRUE(IsCancelledSummary(seam.boxes().back().text));
        } else {
            RunToEnd();
            EXPECT_EQ(QFile::exists(Q(Work("out.encrypt"))), c.ending == Ending::Success);
        }
        EXPECT_EQ(dialog().focusWidget(), focused);
    }
}

// A run onto an older target in a file system too small for the message.
TEST_F(RunCancelTest, FullFileSystemKeepsTheOlderTarget)
{
    const std::string small = Work("small-fs");
    // The file system holds 65,536 bytes. The older target takes 16,384 of them, so at most 49,152
    // are left for a message made from a source of 1,048,576 bytes.
    const SmallTmpfs mounted(small, "64k");
    // Mounting may not be possible where the tests run; the test is then skipped with the reason.
    if (!mounted) {
        GTEST_SKIP() << mounted.why();
    }

    WriteFile(Work("big.dat"), PatternBytes(std::size_t{1} << 20));
    const std::string older = PatternBytes(16 << 10, 7);
    const std::string target = small + "/out.encrypt";
    WriteFile(target, older);
    // Makes sure the older target itself fitted, so that the comparison at the end has a whole
    // file to start from.
    ASSERT_EQ(ReadFile(target), older);
    OpenWithCertificate();
    Type(Work("big.dat"), target);

    ScriptedSeam seam;
    seam.AnswerBox(Answer::Yes); // replace the older target
    seam.AnswerBox(Answer::Ok);  // the failure
    seam.AnswerBox(Answer::Ok);  // the summary
    RunToEnd();

    ASSERT_EQ(seam.boxes().size(), 3u);
    EXPECT_EQ(seam.boxes()[1].text, HelpString(HelpSentence::DiskFull));
    const QString& detail = seam.boxes()[1].detail;
    EXPECT_TRUE(detail.startsWith(QStringLiteral("Error: Failed to perform encryption.")))
        << detail.toStdString();
    // The system's own text for ENOSPC, which shows that the run failed for lack of space and not
    // for another reason.
    EXPECT_TRUE(detail.contains(QStringLiteral("No space left on device"))) << detail.toStdString();
    EXPECT_TRUE(seam.boxes()[2].text.startsWith(QStringLiteral("Krypteringen ble avbrutt før")));
    EXPECT_EQ(ReadFile(target), older);
    // The unfinished output is gone too, so it takes up no room on the full file system.
    EXPECT_EQ(ListFolder(small), std::vector<std::string>{"out.encrypt"});
}

} // namespace
} // namespace parcelock::test
