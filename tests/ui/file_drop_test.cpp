// Files dragged onto the main window: the source field takes them, the target
// field takes what is dropped on it, and folders are refused.

#include "ui_test_support.h"

#include "tests/support/test_support.h"
#include "ui/log_list.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QUrl>

#include <vector>

namespace parcelock::test {
namespace {

enum class Over { SourceField, TargetField, TargetArrow, LogList, Background };

class FileDropTest : public DialogTest {
protected:
    // Where a drop over `over` lands: the widget Qt gives it to, and the point there.
    std::pair<QWidget*, QPoint> Spot(Over over)
    {
        MainWindow& dlg = dialog();
        switch (over) {
        case Over::SourceField:
            return {dlg.SourceCombo()->lineEdit(), dlg.SourceCombo()->lineEdit()->rect().center()};
        case Over::TargetField:
            return {dlg.TargetCombo()->lineEdit(), dlg.TargetCombo()->lineEdit()->rect().center()};
        case Over::TargetArrow: {
            // The combo box's own arrow: no field there, the window takes the drop.
            QComboBox* combo = dlg.TargetCombo();
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = true;
            const QRect arrow = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxArrow, combo);
            return {&dlg, combo->mapTo(&dlg, arrow.center())};
        }
        case Over::LogList: {
            const QWidget* list = dlg.LogListBox();
            return {&dlg, list->geometry().center()};
        }
        case Over::Background:
            return {&dlg, QPoint(dlg.width() - 4, dlg.height() - 4)};
        }
        return {};
    }

    struct Outcome {
        bool enterAccepted = false;
        bool dropAccepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };

    // A drag entering over `over` and dropped there, as the window system sends it.
    Outcome Drag(Over over, const QMimeData& data, Qt::DropActions actions)
    {
        const auto [receiver, point] = Spot(over);
        Outcome outcome;
        QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction); // what a file manager proposes without keys
        QCoreApplication::sendEvent(receiver, &enter);
        outcome.enterAccepted = enter.isAccepted();
        QDropEvent drop(QPointF(point), actions, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QCoreApplication::sendEvent(receiver, &drop);
        outcome.dropAccepted = drop.isAccepted();
        outcome.action = drop.dropAction();
        return outcome;
    }

    std::string Made(const std::string& name) const
    {
        const std::string path = dir().filePath(QString::fromStdString(name)).toStdString();
        WriteFile(path, "x");
        return path;
    }
};

// A drag from a file manager: the places, and the same as plain text, which a
// field would take as typing.
QMimeData* Files(const std::vector<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(QList<QUrl>(urls.begin(), urls.end()));
    QStringList text;
    for (const QUrl& url : urls)
        text << url.toString();
    data->setText(text.join(u'\n'));
    return data;
}

TEST_F(FileDropTest, OneLocalFileGoesToTheFieldItIsDroppedOn)
{
    struct Case {
        const char* name;
        Over over;
        bool toTarget;
    };
    const Case cases[] = {
        {"SourceField", Over::SourceField, false}, {"TargetField", Over::TargetField, true},
        {"TargetArrow", Over::TargetArrow, true},  {"LogList", Over::LogList, false},
        {"Background", Over::Background, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteSettings(QStringLiteral("InFile1=/old/source\nOutFile1=/old/target\n"));
        OpenDialog();
        const QString file = QString::fromStdString(Made("report.txt"));
        std::unique_ptr<QMimeData> data(Files({QUrl::fromLocalFile(file)}));

        const Outcome outcome = Drag(c.over, *data, Qt::CopyAction | Qt::MoveAction);
        EXPECT_TRUE(outcome.enterAccepted);
        EXPECT_TRUE(outcome.dropAccepted);
        // Only the name is taken: the file manager must not move the file away.
        EXPECT_EQ(outcome.action, Qt::CopyAction);

        QComboBox* into = c.toTarget ? dialog().TargetCombo() : dialog().SourceCombo();
        QComboBox* other = c.toTarget ? dialog().SourceCombo() : dialog().TargetCombo();
        EXPECT_EQ(into->currentText(), file);
        EXPECT_EQ(into->itemText(0), file); // on top of the recent list, as when browsing
        EXPECT_EQ(into->count(), 2);
        EXPECT_EQ((c.toTarget ? dialog().TargetCombo() : dialog().SourceCombo())->currentText(),
                  file);
        EXPECT_EQ(other->currentText(),
                  c.toTarget ? QStringLiteral("/old/source") : QStringLiteral("/old/target"));
        EXPECT_EQ(other->count(), 1);
        // Dropping writes no settings: only a run does.
        EXPECT_EQ(profile().GetProfileString("System", "InFile1"), "/old/source");
    }
}

TEST_F(FileDropTest, FoldersSeveralFilesAndRemotePlacesAreRefused)
{
    OpenDialog();
    const QString folder = dir().filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString a = QString::fromStdString(Made("a.txt"));
    const QString b = QString::fromStdString(Made("b.txt"));
    struct Case {
        const char* name;
        std::vector<QUrl> urls;
        Qt::DropActions actions;
    };
    const std::vector<Case> cases{
        {"Folder", {QUrl::fromLocalFile(folder)}, Qt::CopyAction | Qt::MoveAction},
        {"SeveralFiles", {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, Qt::CopyAction},
        {"Remote", {QUrl(QStringLiteral("https://example.org/a.txt"))}, Qt::CopyAction},
        {"Missing", {QUrl::fromLocalFile(dir().filePath(QStringLiteral("gone")))}, Qt::CopyAction},
        {"OnlyMove", {QUrl::fromLocalFile(a)}, Qt::MoveAction},
    };
    for (const Case& c : cases) {
        for (const Over over : {Over::SourceField, Over::TargetField, Over::Background}) {
            SCOPED_TRACE(std::string(c.name) + " over " + std::to_string(static_cast<int>(over)));
            std::unique_ptr<QMimeData> data(Files(c.urls));
            const Outcome outcome = Drag(over, *data, c.actions);
            EXPECT_FALSE(outcome.enterAccepted);
            EXPECT_FALSE(outcome.dropAccepted);
            EXPECT_TRUE(dialog().SourceCombo()->currentText().isEmpty());
            EXPECT_TRUE(dialog().TargetCombo()->currentText().isEmpty());
            EXPECT_EQ(dialog().SourceCombo()->count() + dialog().TargetCombo()->count(), 0);
        }
    }
}

TEST_F(FileDropTest, DraggedTextStillGoesIntoAField)
{
    OpenDialog();
    QMimeData data;
    data.setText(QStringLiteral("typed elsewhere"));
    const Outcome outcome = Drag(Over::TargetField, data, Qt::CopyAction);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(dialog().TargetCombo()->currentText(), QStringLiteral("typed elsewhere"));
    EXPECT_EQ(dialog().TargetCombo()->count(), 0); // text is typing, not a choice
}

} // namespace
} // namespace parcelock::test
