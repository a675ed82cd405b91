// The history viewer: the latest runs newest first from the file and its
// ".1", lines copied as the file holds them, the folder opened through the
// seam, and the way in from the main window.

#include "ui_test_support.h"

#include "scripted_seam.h"
#include "history/history_file.h"
#include "history/run_record.h"
#include "ui/history_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QCoreApplication>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

namespace parcelock::test {
namespace {

// Records the folders "Åpne mappen" asks for; answers with opened.
class RecordingOpener {
public:
    // Installing hands back the opener that was in place before, which is kept so that the
    // destructor can put it back. After that, asking for a folder appends its address to the list
    // and returns the fixed answer; nothing reaches the desktop.
    explicit RecordingOpener(bool opened)
    {
        m_previous = InstallFolderOpener([this, opened](const QUrl& url) {
            m_urls << url;
            return opened;
        });
    }
    // Restoring here also covers a test that leaves early through an ASSERT. Where two recorders
    // are needed they must end in reverse order, which the separate blocks in the test below see
    // to.
    ~RecordingOpener() { InstallFolderOpener(m_previous); }
    // The installed function holds this object's address, so a copy would not receive the calls,
    // and its destructor would restore the opener a second time.
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    const QList<QUrl>& urls() const { return m_urls; }

private:
    FolderOpener m_previous;
    QList<QUrl> m_urls;
};

// Builds a run whose fields follow from its number, so a test can work out what a row must show.
// Run 5 has day 10 + 5 = 15, file run5.dat and 5 * 1000 = 5000 bytes.
RunRecord SampleRun(int number, RunResult result = RunResult::Ok)
{
    RunRecord record;
    // The remainder keeps the day within 10 to 29, so it has two digits and exists in December.
    // Times repeat from run 20 on: run 600 falls on the 10th and run 599 on the 29th. Tests with
    // many runs therefore depend on the order in the file, not on the times.
    record.time = "2025-12-" + std::to_string(10 + number % 20) + "T08:00:00+01:00";
    record.result = result;
    record.program = number % 2 == 0 ? kProgramWindow : kProgramCommandLine;
    record.source = "/data/run" + std::to_string(number) + ".dat";
    record.target = record.source + ".encrypt";
    // The cast comes first so that the multiplication is done in 64 bits.
    record.sourceSize = static_cast<std::uint64_t>(number) * 1000;
    record.recipientName = "Banken ASA";
    record.recipientSerial = "0A";
    // A finished run has a hash of its target and no message. Failed and cancelled runs get a
    // message of two lines, which tests both the escaping in the file and the cut to the first
    // line in the table.
    if (result == RunResult::Ok)
        record.targetSha256 = std::string(64, 'b');
    else
        record.message = "Error reading file.\nNo space left on device";
    return record;
}

// Writes the runs first to last into a history file, as the programs would.
void WriteHistory(const std::string& path, int first, int last)
{
    // The header line goes first, as in a real history file, and must not be counted as a run.
    // Calling this again for the same path replaces the runs, which the summary test relies on.
    std::string content = HistoryHeaderLine();
    for (int number = first; number <= last; ++number)
        content += FormatHistoryLine(SampleRun(number));
    WriteFile(path, content);
}

// Gives an empty string for a cell without an item, so a comparison fails with a readable message
// instead of reading through a null pointer.
QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

// The line as the file holds it but without its line ending, ready to be split into fields or
// compared with copied text.
QString RawLine(const RunRecord& record)
{
    std::string line = FormatHistoryLine(record);
    // Formatting ends the line with one line feed; tests that expect copied lines add it again
    // themselves.
    line.pop_back();
    return QString::fromStdString(line);
}

QString RawLine(int number, RunResult result = RunResult::Ok)
{
    return RawLine(SampleRun(number, result));
}

// Finds a button by its exact text, with the '&' of its access key included. A miss is recorded as
// a failure with the text looked for, and null is returned.
QPushButton* Button(HistoryDialog& history, const QString& text)
{
    for (QPushButton* button : history.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

QPushButton* OpenFolderButton(HistoryDialog& history)
{
    return Button(history, QStringLiteral("Åpne &mappen"));
}

// The viewer is given the folder and finds the file names in it by itself, so tests must write to
// exactly these paths.
class HistoryDialogTest : public DialogTest {
protected:
    std::string Folder() const { return dir().path().toStdString(); }
    std::string FilePath() const { return Folder() + "/" + kHistoryFileName; }
};

TEST_F(HistoryDialogTest, ShowsTheLatestRunsNewestFirstAsAClerkReadsThem)
{
    // Runs 1 to 3 lie in the older file and 4 and 5 in the current one, so the order 5, 4, 3, 2, 1
    // is right only if the two are joined with the current file ahead.
    WriteHistory(FilePath() + kHistoryOldSuffix, 1, 3);
    std::string content = HistoryHeaderLine();
    content += FormatHistoryLine(SampleRun(4, RunResult::Failed));
    content += FormatHistoryLine(SampleRun(5));
    WriteFile(FilePath(), content);

    HistoryDialog history(dir().path());
    QTableWidget* table = history.Table();
    ASSERT_EQ(table->rowCount(), 5);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, (QStringList{"Tid", "Resultat", "Fil", "Mottaker", "Størrelse", "Årsak"}));
    QStringList files;
    // Column 2 is "Fil", which shows the bare file name; the full paths are in its tooltip,
    // checked below.
    for (int row = 0; row < table->rowCount(); ++row)
        files << CellText(table, row, 2);
    EXPECT_EQ(files, (QStringList{"run5.dat", "run4.dat", "run3.dat", "run2.dat", "run1.dat"}));
    EXPECT_EQ(CellText(table, 0, 0), "15.12.2025 08:00");
    EXPECT_EQ(CellText(table, 0, 1), "Kryptert");
    EXPECT_EQ(CellText(table, 0, 3), "Banken ASA");
    EXPECT_EQ(CellText(table, 0, 4), "5,0 kB");
    EXPECT_EQ(CellText(table, 0, 5), "");
    EXPECT_EQ(table->item(0, 2)->toolTip(), "Kilde: /data/run5.dat\nMål: /data/run5.dat.encrypt");
    // The failed run, in words and in red, with the first line of its message.
    EXPECT_EQ(CellText(table, 1, 1), "Mislyktes");
    EXPECT_EQ(CellText(table, 1, 5), "Error reading file.");
    // The colours are compared by channel and not by exact value, so a shade can be adjusted as
    // long as failure stays reddish and success has enough green.
    EXPECT_NE(table->item(1, 1)->foreground().color(), table->item(0, 1)->foreground().color());
    EXPECT_EQ(table->item(1, 1)->foreground().color().red() > 0x80, true);
    EXPECT_EQ(table->item(0, 1)->foreground().color().green() > 0x50, true);
}

// The two files hold 600 runs together. The limit keeps the newest 500, so runs 1 to 100 drop out
// and row 499 shows run 600 - 499 = 101. The cut falls inside the older file, so both files must
// count toward the same limit.
TEST_F(HistoryDialogTest, ShowsAtMostFiveHundredRuns)
{
    WriteHistory(FilePath() + kHistoryOldSuffix, 1, 300);
    WriteHistory(FilePath(), 301, 600);
    HistoryDialog history(dir().path());
    QTableWidget* table = history.Table();
    ASSERT_EQ(table->rowCount(), 500);
    EXPECT_EQ(CellText(table, 0, 2), "run600.dat");
    EXPECT_EQ(CellText(table, 499, 2), "run101.dat");
}

// No history file is written here, so this also covers a missing file: it must give the empty
// message and not an error.
TEST_F(HistoryDialogTest, AnEmptyHistorySaysSoAndShowsNoRows)
{
    HistoryDialog history(dir().path());
    EXPECT_EQ(history.Table()->rowCount(), 0);
    EXPECT_TRUE(history.SelectedLines().isEmpty());
    const auto labels = history.findChildren<QLabel*>();
    // Stops the test before front() is called on an empty list.
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.front()->text().startsWith("Ingen krypteringer er registrert"))
        << labels.front()->text().toStdString();
}

TEST_F(HistoryDialogTest, TheSummaryCountsTheRunsInTheSingularOrThePlural)
{
    const struct {
        int runs;
        const char* summary;
    } cases[] = {
        {1, "1 kryptering, nyeste øverst. Fil: "},
        {2, "2 krypteringer, nyeste øverst. Fil: "},
        {21, "21 krypteringer, nyeste øverst. Fil: "},
    };
    // Only the beginning is compared, since what follows "Fil: " depends on the temporary folder.
    // The case of 21 makes sure that a number ending in 1 still gets the plural.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runs);
        WriteHistory(FilePath(), 1, c.runs);
        // The viewer reads the file as it is constructed, so it has to be made after the runs are
        // written, anew for each case.
        HistoryDialog history(dir().path());
        ASSERT_EQ(history.Table()->rowCount(), c.runs);
        const QString summary = history.findChildren<QLabel*>().front()->text();
        EXPECT_TRUE(summary.startsWith(QString::fromUtf8(c.summary))) << summary.toStdString();
    }
}

TEST_F(HistoryDialogTest, CtrlCCopiesTheSelectedLinesAsTheFileHoldsThem)
{
    std::string content = HistoryHeaderLine();
    for (int number = 1; number <= 4; ++number)
        content +=
            FormatHistoryLine(SampleRun(number, number == 3 ? RunResult::Failed : RunResult::Ok));
    WriteFile(FilePath(), content);

    HistoryDialog history(dir().path());
    history.show();
    // Key presses and focus need a window that is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QTableWidget* table = history.Table();
    ASSERT_EQ(table->rowCount(), 4);
    // Rows 0 and 1 are runs 4 and 3; row 3 is run 1.
    QItemSelectionModel* selection = table->selectionModel();
    // Removes whatever selection the viewer starts with, so that the copied lines come from the
    // rows chosen here.
    selection->clearSelection();
    // The lower row is selected first on purpose: the copy must follow the order of the table, run
    // 3 before run 1, and not the order of selection.
    for (const int row : {3, 1})
        selection->select(table->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // A known text in the clipboard shows that the key press replaced it, and that nothing was
    // left over from an earlier test.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);

    const QString expected = RawLine(3, RunResult::Failed) + u'\n' + RawLine(1) + u'\n';
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    // The copied failure keeps its escapes: one line per run, tabs between fields.
    EXPECT_EQ(expected.count(u'\n'), 2);
    // The line feed inside the message is written as a backslash and an n. Without that the failed
    // run would take two lines, and the count of 2 above would be 3.
    EXPECT_TRUE(expected.contains(QStringLiteral("Error reading file.\\nNo space")));
    // Fields are separated by tabs, so a whole line has one tab fewer than there are columns.
    EXPECT_EQ(expected.section(u'\n', 0, 0).count(u'\t'),
              static_cast<qsizetype>(HistoryColumnNames().size() - 1));

    // The button does the same.
    selection->clearSelection();
    // Row 0 is run 4, which was not in the first copy, so the clipboard cannot pass with its old
    // content.
    selection->select(table->model()->index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::mouseClick(Button(history, QStringLiteral("&Kopier")), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), RawLine(4) + u'\n');
}

TEST_F(HistoryDialogTest, OpenFolderHandsTheFolderToTheDesktop)
{
    HistoryDialog history(dir().path());
    {
        RecordingOpener opener(true);
        ScriptedSeam seam; // no box expected
        QTest::mouseClick(OpenFolderButton(history), Qt::LeftButton);
        EXPECT_EQ(opener.urls(), (QList<QUrl>{QUrl::fromLocalFile(dir().path())}));
        EXPECT_TRUE(seam.boxes().empty());
    }
    {
        // The desktop refuses this time. The viewer must then ask once for the folder and report
        // the failure in one box, whose answer has to be scripted before the click.
        RecordingOpener opener(false);
        ScriptedSeam seam;
        seam.AnswerBox(Answer::Ok);
        QTest::mouseClick(OpenFolderButton(history), Qt::LeftButton);
        EXPECT_EQ(opener.urls().size(), 1);
        ASSERT_EQ(seam.boxes().size(), 1u);
        EXPECT_EQ(seam.boxes()[0].text,
                  QStringLiteral("Mappen %1 kunne ikke åpnes.").arg(dir().path()));
    }
}

// The main window opens the viewer on its own folder, by Ctrl+H and by the
// context menu.
TEST_F(HistoryDialogTest, TheWindowOpensItByShortcutAndContextMenu)
{
    WriteHistory(FilePath(), 1, 2);
    MainWindow& main = OpenDialog();
    // No table has -1 rows, so a later 2 proves that the viewer was opened and read.
    int rowsSeen = -1;
    // Runs while the viewer is open. Escape closes it, which lets the call that opened it return
    // to the test.
    const auto readAndClose = [&rowsSeen](QWidget* window) {
        auto* history = qobject_cast<HistoryDialog*>(window);
        ASSERT_NE(history, nullptr);
        rowsSeen = history->Table()->rowCount();
        QTest::keyClick(history, Qt::Key_Escape);
    };
    {
        WhenOpen viewer(readAndClose);
        QTest::keyClick(&main, Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(viewer.ran());
        EXPECT_EQ(rowsSeen, 2);
    }
    // Set back so that the count from the shortcut cannot pass for the one from the menu.
    rowsSeen = -1;
    // Both watchers must be in place before the event is sent: choosing the item opens the viewer
    // while the menu is still being handled. The menu is awaited as a popup, the viewer as an
    // ordinary window.
    WhenOpen viewer(readAndClose);
    WhenOpen menu(
        [](QWidget* popup) {
            auto* contextMenu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(contextMenu, nullptr);
            for (QAction* action : contextMenu->actions()) {
                // The text of the item includes a tab and the shortcut shown beside it, so both
                // belong in the comparison.
                if (action->text() == QStringLiteral("Vis &historikk...\tCtrl+H")) {
                    contextMenu->setActiveAction(action);
                    QTest::keyClick(contextMenu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no history item in the context menu";
            // Without an item to choose the menu would stay open, so it is closed for the test to
            // go on to its failure.
            contextMenu->close();
        },
        WhenOpen::Popup);
    // A point just inside the lower right corner. The event carries it in window and in screen
    // coordinates.
    const QPoint at(main.width() - 5, main.height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, main.mapToGlobal(at));
    QCoreApplication::sendEvent(&main, &event);
    EXPECT_TRUE(menu.ran());
    EXPECT_TRUE(viewer.ran());
    EXPECT_EQ(rowsSeen, 2);
}

// The time is shown as the clock stood where it was recorded: the offset is dropped without
// converting, so +02:00 and Z both give 00:05. Seconds are cut and not rounded, so 00:05:59 stays
// 00:05. A text that is no time is shown unchanged.
TEST(HistoryRowsTest, TimesSizesAndResultsInTheClerksWords)
{
    const struct {
        const char* iso;
        const char* shown;
    } times[] = {
        {"2026-12-15T23:42:10+01:00", "15.12.2026 23:42"},
        {"2026-06-01T00:05:59+02:00", "01.06.2026 00:05"},
        {"2026-06-01T00:05:59Z", "01.06.2026 00:05"},
        {"not a time", "not a time"},
    };
    for (const auto& c : times) {
        EXPECT_EQ(ShownHistoryTime(QString::fromUtf8(c.iso)), QString::fromUtf8(c.shown)) << c.iso;
    }
    // Units are steps of 1000, with one decimal from kB upward. The unit is chosen with rounding
    // in mind: 999949 gives 999,9 kB, while 999950 would round to 1000,0 kB and becomes 1,0 MB
    // instead. Empty and non-numeric fields pass through.
    const struct {
        const char* bytes;
        const char* shown;
    } sizes[] = {
        {"0", "0 byte"},
        {"999", "999 byte"},
        {"1000", "1,0 kB"},
        {"250000", "250,0 kB"},
        {"999949", "999,9 kB"},
        {"999950", "1,0 MB"},
        {"1500000", "1,5 MB"},
        {"2345678901", "2,3 GB"},
        {"", ""},
        {"x", "x"},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(ShownHistorySize(QString::fromUtf8(c.bytes)), QString::fromUtf8(c.shown))
            << c.bytes;
    }
    EXPECT_EQ(ShownHistoryResult("ok"), "Kryptert");
    EXPECT_EQ(ShownHistoryResult("feil"), "Mislyktes");
    EXPECT_EQ(ShownHistoryResult("avbrutt"), "Avbrutt");
    // A result word the viewer does not know is shown as it stands, so the row still tells
    // something.
    EXPECT_EQ(ShownHistoryResult("ukjent"), "ukjent");
}

// The list of recipients decides the cell when it is filled, with the names joined by " + ". The
// sample also carries an error message, but a cancelled run without a recorded reason must show
// the fixed sentence and not that message.
TEST(HistoryRowsTest, ARunForSeveralNamesEveryRecipientAndACancelledRunSaysWhy)
{
    RunRecord record = SampleRun(2, RunResult::Cancelled);
    record.recipients = {{"Banken ASA", "0A", std::string(64, 'a')},
                         {"Eget arkiv", "0B", std::string(64, 'c')}};
    std::string line = FormatHistoryLine(record);
    // The line feed must go before splitting, or it would end up in the last field.
    line.pop_back();
    const HistoryRow row = MakeHistoryRow(SplitHistoryLine(line));
    EXPECT_EQ(row.texts[static_cast<int>(HistoryColumn::Recipient)], "Banken ASA + Eget arkiv");
    EXPECT_EQ(row.texts[static_cast<int>(HistoryColumn::Result)], "Avbrutt");
    EXPECT_EQ(row.texts[static_cast<int>(HistoryColumn::Reason)], "Avbrutt av brukeren");
}

// The reason column shows the Norwegian sentence the run recorded; a line of
// an earlier version, without that column, shows what it showed before.
TEST(HistoryRowsTest, TheReasonIsTheRecordedSentenceAndAnOlderLineFallsBack)
{
    // These strings are named variables because the cases keep bare pointers into them; they must
    // live until the loop is done.
    const std::string full = "Det er ikke nok ledig plass der målfilen skal lagres.";
    const std::string cancelled = "Krypteringen ble avbrutt. Målfilen er som den var.";
    const struct {
        const char* name;
        RunResult result;
        std::string reason; // recorded
        bool older;         // the line ends before the reason's column
        const char* shown;
    } cases[] = {
        {"failed", RunResult::Failed, full, false, full.c_str()},
        {"cancelled", RunResult::Cancelled, cancelled, false, cancelled.c_str()},
        {"ok", RunResult::Ok, "", false, ""},
        {"older failed", RunResult::Failed, full, true, "Error reading file."},
        {"older cancelled", RunResult::Cancelled, cancelled, true, "Avbrutt av brukeren"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord record = SampleRun(1, c.result);
        record.reason = c.reason;
        // The record goes through formatting and splitting, so the row is made from fields as they
        // would come from the file.
        std::vector<std::string> fields = SplitHistoryLine(RawLine(record).toStdString());
        ASSERT_EQ(fields.size(), std::size_t{history_column::kCount});
        // The constant is the index of the reason's column, so resizing to it keeps the fields
        // before that column and drops it with whatever follows.
        if (c.older)
            fields.resize(history_column::kReason);
        const HistoryRow row = MakeHistoryRow(fields);
        EXPECT_EQ(row.texts[static_cast<int>(HistoryColumn::Reason)], QString::fromUtf8(c.shown));
    }
}

// Words separated by a space must all be found in the same row, in any column and regardless of
// case. "13.12 skatte" finds run 3, while "banken 13.12" finds nothing: run 3 has that date, but
// its recipient is Skatteetaten.
TEST_F(HistoryDialogTest, TheSearchNarrowsTheRowsAsOneTypes)
{
    std::string content = HistoryHeaderLine();
    for (int number = 1; number <= 4; ++number) {
        RunRecord record = SampleRun(number);
        if (number == 3)
            record.recipientName = "Skatteetaten";
        content += FormatHistoryLine(record);
    }
    WriteFile(FilePath(), content);
    HistoryDialog history(dir().path());
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QTableWidget* table = history.Table();
    // The search hides rows without removing them, so row numbers stay the same and hidden rows
    // have to be skipped here.
    const auto shownFiles = [table] {
        QStringList files;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (!table->isRowHidden(row))
                files << CellText(table, row, 2);
        }
        return files;
    };
    const struct {
        const char* typed;
        QStringList files;
    } cases[] = {
        {"", {"run4.dat", "run3.dat", "run2.dat", "run1.dat"}},
        {"RUN2", {"run2.dat"}},
        {"skatte", {"run3.dat"}},
        {"12.12.2025", {"run2.dat"}},
        {"13.12 skatte", {"run3.dat"}},
        {"banken 13.12", {}},
        {"intet", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Clearing brings back the full list before the next case. The text is then typed key by
        // key, so the filter has to follow each change without Enter.
        history.SearchField()->clear();
        QTest::keyClicks(history.SearchField(), QString::fromUtf8(c.typed));
        EXPECT_EQ(shownFiles(), c.files);
    }
    // Enter in the search goes to the first run it shows; the viewer stays open.
    history.SearchField()->setText(QStringLiteral("skatte"));
    history.SearchField()->setFocus();
    QTest::keyClick(history.SearchField(), Qt::Key_Return);
    EXPECT_TRUE(history.isVisible());
    // Run 3 is in row 1; row 0 is hidden by the search and must be passed over.
    EXPECT_EQ(table->currentRow(), 1);
    EXPECT_TRUE(table->hasFocus());

    // Copying leaves out what the search hides.
    history.SearchField()->setText(QStringLiteral("run2"));
    // Selecting everything while the search is on leaves run 2 as the one line to copy.
    table->selectAll();
    EXPECT_EQ(history.SelectedLines(), RawLine(2) + u'\n');
}

TEST_F(HistoryDialogTest, ADoubleClickOrEnterShowsEveryFieldToCopy)
{
    // Run 4 is written after run 5 below, so it comes on top although its time is a day earlier:
    // the place in the file decides what is newest.
    RunRecord record = SampleRun(4, RunResult::Failed);
    record.recipientFingerprint = std::string(64, 'f');
    record.keyTransport = "RSAES-OAEP";
    record.reason = "Det er ikke nok ledig plass der målfilen skal lagres.";
    WriteFile(FilePath(),
              HistoryHeaderLine() + FormatHistoryLine(SampleRun(5)) + FormatHistoryLine(record));
    HistoryDialog history(dir().path());
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QTableWidget* table = history.Table();

    QString shown;
    // This runs while the details window is open, so it must also close it; the double click below
    // does not return before that.
    WhenOpen details([&shown](QWidget* window) {
        ASSERT_EQ(window->objectName(), QStringLiteral("historyDetails"));
        const auto* text = window->findChild<QPlainTextEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        shown = text->toPlainText();
        // Emptied first, so the comparison fails if no button has the expected text or if the
        // button copies nothing.
        QApplication::clipboard()->clear();
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("&Kopier alt"))
                button->click();
        }
        EXPECT_EQ(QApplication::clipboard()->text(), shown);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // Newest first: the failed run is on top.
    const QRect cell = table->visualItemRect(table->item(0, 2));
    // A real double click starts with a single click, so both are sent. They go to the viewport,
    // because that is where the table takes mouse events and what the cell's rectangle is measured
    // in.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(details.ran());
    // The details show the recorded values and not the table's short forms: the time with its
    // offset, 4000 and not "4,0 kB", and the message with its real line feed. A field without a
    // value, like the hash of a failed run, keeps its label.
    const QStringList expected{
        "Tid: 2025-12-14T08:00:00+01:00",
        "Resultat: Mislyktes (feil)",
        "Program: parcelock",
        "Kilde: /data/run4.dat",
        "Mål: /data/run4.dat.encrypt",
        "Størrelse (byte): 4000",
        "Mottaker: Banken ASA",
        "Serienummer: 0A",
        "Fingeravtrykk (SHA-256): " + QString(64, u'f'),
        "Mottakere: Banken ASA (" + QString(64, u'f') + ")",
        "Nøkkeloverføring: RSAES-OAEP",
        "SHA-256 av målfilen: ",
        "Årsak: Det er ikke nok ledig plass der målfilen skal lagres.",
        "Melding: Error reading file.\nNo space left on device",
    };
    EXPECT_EQ(shown, expected.join(u'\n'));

    // Enter on the current run does the same, for the keyboard.
    WhenOpen again([&shown](QWidget* window) {
        shown = window->findChild<QPlainTextEdit*>()->toPlainText();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // Row 1 is run 5, another run than before, so the text left from the double click cannot
    // satisfy the check.
    table->setCurrentCell(1, 0);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    ASSERT_TRUE(again.ran());
    EXPECT_TRUE(shown.startsWith("Tid: 2025-12-15T08:00:00+01:00\nResultat: Kryptert (ok)"));
}

// Opened from the window, the viewer shows every column without scrolling
// sideways, and keeps the size the user gives it in the user's own file.
TEST_F(HistoryDialogTest, OpensWideEnoughAndKeepsTheSizeTheUserGivesIt)
{
    WriteHistory(FilePath(), 1, 3);
    MainWindow& main = OpenDialog();
    QSize opened;
    const QSize chosen(700, 380);
    WhenOpen first([&](QWidget* window) {
        auto* history = qobject_cast<HistoryDialog*>(window);
        ASSERT_NE(history, nullptr);
        // Lets pending layout and resize events be handled before the widths are read; the second
        // call takes up what the first one set off.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        opened = history->size();
        QTableWidget* table = history->Table();
        int columns = 0;
        for (int column = 0; column < table->columnCount(); ++column)
            columns += table->columnWidth(column);
        EXPECT_LE(columns, table->viewport()->width());
        // A scroll bar with maximum 0 has nowhere to go, which confirms that the columns fit.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        history->resize(chosen);
        QCoreApplication::processEvents();
        // The size must be stored on this way out too, when the viewer is dismissed and not
        // accepted.
        history->reject();
    });
    main.OnShowHistory();
    ASSERT_TRUE(first.ran());
    // If the viewer opened at the chosen size from the start, finding that size again below would
    // prove nothing.
    EXPECT_NE(opened, chosen);
    EXPECT_TRUE(SettingsBytes().contains("HistorySize=700,380")) << SettingsBytes().toStdString();

    QSize reopened;
    // Reads the size of a newly opened viewer without resizing it, so 700 by 380 can come only
    // from what was stored.
    WhenOpen second([&reopened](QWidget* window) {
        QCoreApplication::processEvents();
        reopened = window->size();
        static_cast<QDialog*>(window)->reject();
    });
    main.OnShowHistory();
    ASSERT_TRUE(second.ran());
    EXPECT_EQ(reopened, chosen);
}

} // namespace
} // namespace parcelock::test
