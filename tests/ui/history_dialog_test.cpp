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
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>
#include <vector>

namespace parcelock::test {
namespace {

// Records the folders "Åpne mappen" asks for; answers with opened.
class RecordingOpener {
public:
    explicit RecordingOpener(bool opened)
    {
        m_previous = InstallFolderOpener([this, opened](const QUrl& url) {
            m_urls << url;
            return opened;
        });
    }
    ~RecordingOpener() { InstallFolderOpener(m_previous); }
    RecordingOpener(const RecordingOpener&) = delete;
    RecordingOpener& operator=(const RecordingOpener&) = delete;

    const QList<QUrl>& urls() const { return m_urls; }

private:
    FolderOpener m_previous;
    QList<QUrl> m_urls;
};

RunRecord SampleRun(int number, RunResult result = RunResult::Ok)
{
    RunRecord record;
    record.time = "2025-12-" + std::to_string(10 + number % 20) + "T08:00:00+01:00";
    record.result = result;
    record.program = number % 2 == 0 ? kProgramWindow : kProgramCommandLine;
    record.source = "/data/run" + std::to_string(number) + ".dat";
    record.target = record.source + ".encrypt";
    record.sourceSize = static_cast<std::uint64_t>(number) * 1000;
    record.recipientName = "Banken ASA";
    record.recipientSerial = "0A";
    if (result == RunResult::Ok)
        record.targetSha256 = std::string(64, 'b');
    else
        record.message = "Error reading file.\nNo space left on device";
    return record;
}

// Writes the runs first to last into a history file, as the programs would.
void WriteHistory(const std::string& path, int first, int last)
{
    std::string content = HistoryHeaderLine();
    for (int number = first; number <= last; ++number)
        content += FormatHistoryLine(SampleRun(number));
    WriteFile(path, content);
}

QString CellText(QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QString RawLine(int number, RunResult result = RunResult::Ok)
{
    std::string line = FormatHistoryLine(SampleRun(number, result));
    line.pop_back();
    return QString::fromStdString(line);
}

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

class HistoryDialogTest : public DialogTest {
protected:
    std::string Folder() const { return dir().path().toStdString(); }
    std::string FilePath() const { return Folder() + "/" + kHistoryFileName; }
};

TEST_F(HistoryDialogTest, ShowsTheLatestRunsNewestFirstWithNorwegianHeaders)
{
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
    EXPECT_EQ(headers,
              (QStringList{"Tid", "Resultat", "Program", "Kilde", "Mål", "Størrelse (byte)",
                           "Mottaker", "Serienummer", "SHA-256", "Melding", "Fingeravtrykk"}));
    QStringList sources;
    for (int row = 0; row < table->rowCount(); ++row)
        sources << CellText(table, row, 3);
    EXPECT_EQ(sources, (QStringList{"/data/run5.dat", "/data/run4.dat", "/data/run3.dat",
                                    "/data/run2.dat", "/data/run1.dat"}));
    // The failed run, with its message unescaped and no hash.
    EXPECT_EQ(CellText(table, 1, 1), "feil");
    EXPECT_EQ(CellText(table, 1, 9), "Error reading file.\nNo space left on device");
    EXPECT_EQ(CellText(table, 1, 8), "");
    EXPECT_EQ(CellText(table, 0, 5), "5000");
}

TEST_F(HistoryDialogTest, ShowsAtMostFiveHundredRuns)
{
    WriteHistory(FilePath() + kHistoryOldSuffix, 1, 300);
    WriteHistory(FilePath(), 301, 600);
    HistoryDialog history(dir().path());
    QTableWidget* table = history.Table();
    ASSERT_EQ(table->rowCount(), 500);
    EXPECT_EQ(CellText(table, 0, 3), "/data/run600.dat");
    EXPECT_EQ(CellText(table, 499, 3), "/data/run101.dat");
}

TEST_F(HistoryDialogTest, AnEmptyHistorySaysSoAndShowsNoRows)
{
    HistoryDialog history(dir().path());
    EXPECT_EQ(history.Table()->rowCount(), 0);
    EXPECT_TRUE(history.SelectedLines().isEmpty());
    const auto labels = history.findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.front()->text().startsWith("Ingen kjøringer er registrert"))
        << labels.front()->text().toStdString();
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    QTableWidget* table = history.Table();
    ASSERT_EQ(table->rowCount(), 4);
    // Rows 0 and 1 are runs 4 and 3; row 3 is run 1.
    QItemSelectionModel* selection = table->selectionModel();
    selection->clearSelection();
    for (const int row : {3, 1})
        selection->select(table->model()->index(row, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->setText(QStringLiteral("before"));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);

    const QString expected = RawLine(3, RunResult::Failed) + u'\n' + RawLine(1) + u'\n';
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    // The copied failure keeps its escapes: one line per run, tabs between fields.
    EXPECT_EQ(expected.count(u'\n'), 2);
    EXPECT_TRUE(expected.contains(QStringLiteral("Error reading file.\\nNo space")));
    EXPECT_EQ(expected.section(u'\n', 0, 0).count(u'\t'),
              static_cast<qsizetype>(HistoryColumnNames().size() - 1));

    // The button does the same.
    selection->clearSelection();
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
    int rowsSeen = -1;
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
    rowsSeen = -1;
    WhenOpen viewer(readAndClose);
    WhenOpen menu(
        [](QWidget* popup) {
            auto* contextMenu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(contextMenu, nullptr);
            for (QAction* action : contextMenu->actions()) {
                if (action->text() == QStringLiteral("Vis &historikk...\tCtrl+H")) {
                    contextMenu->setActiveAction(action);
                    QTest::keyClick(contextMenu, Qt::Key_Return);
                    return;
                }
            }
            ADD_FAILURE() << "no history item in the context menu";
            contextMenu->close();
        },
        WhenOpen::Popup);
    const QPoint at(main.width() - 5, main.height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, main.mapToGlobal(at));
    QCoreApplication::sendEvent(&main, &event);
    EXPECT_TRUE(menu.ran());
    EXPECT_TRUE(viewer.ran());
    EXPECT_EQ(rowsSeen, 2);
}

} // namespace
} // namespace parcelock::test
