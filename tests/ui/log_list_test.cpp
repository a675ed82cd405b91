// The log list: one line per entry, the whole text as a tooltip, a horizontal
// extent that reaches the end of the widest entry, and copying the selection.

#include "ui_test_support.h"

#include "ui/log_list.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

namespace parcelock::test {
namespace {

TEST(LogListOneLineTest, EachLineBreakBecomesOneBlank)
{
    // CR LF counts as one break, so "a\n\r\nb" holds two, an LF and then a CR LF, and shows two
    // blanks. Blanks already in the text are kept: the one after "directory.\n" follows the
    // break's own.
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a b"},
        {"a\nb", "a b"},
        {"a\rb", "a b"},
        {"a\n\nb", "a  b"},
        {"a\r\n\r\nb", "a  b"},
        {"a\n\r\nb", "a  b"},
        {"directory.\n Conversion", "directory.  Conversion"},
        {"end\r\n", "end "},
        {"\n", " "},
        {"", ""},
        {"tab\tstays", "tab\tstays"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogList::OneLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

// Gives each test its own list, already shown, with a fixed size and a set extent of 1000 that the
// tests measure against. A failed wait for the window is fatal in SetUp, so the test body is then
// skipped.
class LogListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_list.resize(300, 120);
        m_list.setHorizontalExtent(1000);
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    void Fill(const QStringList& texts)
    {
        for (const QString& text : texts)
            m_list.addEntry(text);
    }
    // Takes the text as shown, not as added, and measures it with the list's present font and tab
    // stops. The result changes with setTabStopDistance, so it must be asked for after that call.
    int TextWidth(const QString& shown) const
    {
        return m_list.fontMetrics()
            .size(Qt::TextSingleLine | Qt::TextExpandTabs, shown, m_list.tabStopDistance())
            .width();
    }
    // The width the horizontal scroll bar lets the user reach.
    int Reach() const
    {
        // The maximum is the furthest left edge; the viewport's width added gives the furthest
        // right edge. With a viewport of 290 and an extent of 1000, the maximum is 710 and the sum
        // 1000 again.
        return m_list.horizontalScrollBar()->maximum() + m_list.viewport()->width();
    }
    void Select(std::initializer_list<int> rows)
    {
        m_list.clearSelection();
        for (int row : rows)
            m_list.item(row)->setSelected(true);
    }

    LogList m_list;
};

TEST_F(LogListTest, EntriesShowOneLineAndKeepTheirWholeText)
{
    const QStringList texts{
        QStringLiteral("[17:51:56] Error: Failed to perform encryption. No certificate found in "
                       "working directory.\n Conversion could not be completed."),
        QStringLiteral("two\r\nlines"),
        QStringLiteral("<b>not markup</b> & <i>"),
        QStringLiteral("plain"),
    };
    Fill(texts);
    // Inserting on top moves the other entries down a row, so the checks below also show that each
    // whole text stays with its entry.
    m_list.insertEntry(0, QStringLiteral("banner\non top"));
    ASSERT_EQ(m_list.count(), 5);
    const QStringList all = QStringList{QStringLiteral("banner\non top")} + texts;
    for (int row = 0; row < m_list.count(); ++row) {
        SCOPED_TRACE(row);
        const QString& text = all[row];
        EXPECT_EQ(m_list.item(row)->text(), LogList::OneLine(text));
        EXPECT_FALSE(m_list.item(row)->text().contains(u'\n'));
        EXPECT_EQ(m_list.fullText(row), text);
        // The tooltip reads as the whole text, also when the text looks like markup.
        const QString tip = m_list.item(row)->toolTip();
        if (Qt::mightBeRichText(tip)) {
            QTextDocument document;
            // Qt shows a tooltip that looks like markup as rich text, so it is rendered here and
            // its visible text compared. The rendered text has a bare LF for each break, hence the
            // replaced CR LF in the expected text.
            document.setHtml(tip);
            EXPECT_EQ(document.toPlainText(),
                      QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        } else {
            EXPECT_EQ(tip, text);
        }
    }
    // Five entries fill rows 0 to 4, so row 5 is the first one past the end and has to give an
    // empty text.
    EXPECT_EQ(m_list.fullText(5), QString());
}

TEST_F(LogListTest, HorizontalExtentReachesTheEndOfTheWidestEntry)
{
    Fill({QStringLiteral("short"), QStringLiteral("another")});
    EXPECT_EQ(m_list.effectiveHorizontalExtent(), 1000); // the set extent is the least
    EXPECT_EQ(Reach(), 1000);

    const QString wide =
        QStringLiteral("[17:51:56] ") + QString(400, u'W') + QStringLiteral(" end");
    m_list.addEntry(wide);
    EXPECT_GE(Reach(), TextWidth(wide));
    // Shows that the entry really is wider than the set 1000; otherwise the check above would hold
    // without any measuring.
    EXPECT_GT(Reach(), 1000);

    // Tabs count at their stops, and a break counts as its blank.
    m_list.setTabStopDistance(20000);
    // With stops 20000 apart, the tab after "a" puts "b" at 20000, far beyond the entry of 400
    // letters. Counting the tab as a single blank would leave the reach too short.
    m_list.addEntry(QStringLiteral("a\tb\nc"));
    EXPECT_GE(Reach(), TextWidth(QStringLiteral("a\tb c")));
    EXPECT_GE(Reach(), 20000);

    // Removing the widest entries gives the room back.
    delete m_list.takeItem(m_list.count() - 1);
    EXPECT_GE(Reach(), TextWidth(wide));
    EXPECT_LT(Reach(), 20000);
    // takeItem hands the item over to the caller, who has to delete it. With both wide entries
    // gone, the extent falls back to exactly the set 1000.
    delete m_list.takeItem(m_list.count() - 1);
    EXPECT_EQ(Reach(), 1000);
    // Adds the wide entry again so that clear() has a grown extent to reset, by another way than
    // taking items one at a time.
    m_list.addEntry(wide);
    m_list.clear();
    EXPECT_EQ(Reach(), 1000);
}

// Without a set extent the bar comes with the first entry wider than the list
// and goes with the last; widening the list past the entries takes it away.
TEST_F(LogListTest, TheBarShowsOnlyWhileThereIsSomethingToScrollTo)
{
    // Lifts the least extent of 1000 from SetUp, which would keep the bar in a list 300 wide.
    m_list.setHorizontalExtent(0);
    // Pending events are handled first, so that a bar shown or hidden by a queued layout step is
    // seen in its final state.
    const auto barShown = [this] {
        QCoreApplication::processEvents();
        return m_list.horizontalScrollBar()->isVisible();
    };
    EXPECT_FALSE(barShown()) << "empty";
    Fill({QStringLiteral("short"), QStringLiteral("another")});
    EXPECT_FALSE(barShown()) << "short entries";

    const QString wide = QStringLiteral("[17:51:56] ") + QString(80, u'W');
    ASSERT_GT(TextWidth(wide), m_list.viewport()->width());
    m_list.addEntry(wide);
    EXPECT_TRUE(barShown()) << "an entry wider than the list";
    EXPECT_GE(Reach(), TextWidth(wide));

    // The extra 100 leaves room for the frame, so that the viewport itself is wider than the
    // entry.
    m_list.resize(TextWidth(wide) + 100, m_list.height());
    EXPECT_FALSE(barShown()) << "a list wider than the entry";
    // No entry changes here: the resize alone has to bring the bar back.
    m_list.resize(300, m_list.height());
    EXPECT_TRUE(barShown()) << "narrow again";

    delete m_list.takeItem(m_list.count() - 1);
    EXPECT_FALSE(barShown()) << "the wide entry gone";
    m_list.addEntry(wide);
    m_list.clear();
    EXPECT_FALSE(barShown()) << "cleared";
}

TEST_F(LogListTest, CtrlCCopiesTheSelectedEntriesShownTextsInOrder)
{
    Fill({QStringLiteral("first"), QStringLiteral("second\nhalf"), QStringLiteral("third"),
          QStringLiteral("fourth")});
    const struct {
        // Rows are selected in the order given; {3, 0, 2} is out of order on purpose, and the copy
        // must still read 0, 2, 3.
        std::vector<int> rows;
        QString copied; // null: the clipboard keeps what it held
    } cases[] = {
        {{0}, QStringLiteral("first")},
        {{1}, QStringLiteral("second half")},
        {{3, 0, 2}, QStringLiteral("first\nthird\nfourth")},
        {{}, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copied.toStdString());
        // The clipboard outlives each case, so a known text is put there first. It tells a copy of
        // nothing, which must leave it alone, from a copy of an empty text.
        QApplication::clipboard()->setText(QStringLiteral("held before"));
        m_list.clearSelection();
        for (int row : c.rows)
            m_list.item(row)->setSelected(true);
        QTest::keyClick(&m_list, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  c.copied.isNull() ? QStringLiteral("held before") : c.copied);
    }
}

TEST_F(LogListTest, ClicksAndShiftClicksSelectSeveralEntries)
{
    Fill({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // visualItemRect is in viewport coordinates, so the clicks go to the viewport and not to the
    // list.
    const auto centre = [this](int row) {
        return m_list.visualItemRect(m_list.item(row)).center();
    };
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, centre(0));
    QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(2));
    EXPECT_EQ(m_list.selectedText(), QStringLiteral("a\nb\nc"));
}

TEST_F(LogListTest, ContextMenuOffersCopyWhenSomethingIsSelected)
{
    Fill({QStringLiteral("one\r\nline"), QStringLiteral("other")});
    for (const bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QApplication::clipboard()->setText(QStringLiteral("held before"));
        m_list.clearSelection();
        if (selected)
            m_list.item(0)->setSelected(true);
        // Starts as the opposite of what is expected, so the comparison at the end fails if the
        // callback returns before reading the action.
        bool enabled = !selected;
        // Set up before the event is sent: ran() is asked right after sendEvent, with no event
        // handling between, so the menu has to open and be answered inside that call. A failed
        // ASSERT in the callback leaves only the callback.
        WhenOpen menu(
            [&](QWidget* popup) {
                auto* contextMenu = qobject_cast<QMenu*>(popup);
                ASSERT_NE(contextMenu, nullptr);
                const QList<QAction*> actions = contextMenu->actions();
                ASSERT_EQ(actions.size(), 1);
                EXPECT_EQ(actions[0]->text(), QStringLiteral("&Kopier"));
                enabled = actions[0]->isEnabled();
                if (enabled) {
                    contextMenu->setActiveAction(actions[0]);
                    QTest::keyClick(contextMenu, Qt::Key_Return);
                } else {
                    contextMenu->close();
                }
            },
            WhenOpen::Popup);
        // The pointer is over row 1 while row 0 is the selected one, so the copied "one line"
        // shows that the menu works on the selection, not on the entry under the pointer.
        const QPoint at = m_list.visualItemRect(m_list.item(1)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_list.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(m_list.viewport(), &event);
        ASSERT_TRUE(menu.ran());
        EXPECT_EQ(enabled, selected);
        EXPECT_EQ(QApplication::clipboard()->text(),
                  selected ? QStringLiteral("one line") : QStringLiteral("held before"));
    }
}

} // namespace
} // namespace parcelock::test
