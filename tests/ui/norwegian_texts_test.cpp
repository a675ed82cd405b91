// Qt's own texts in the program's real message boxes and file dialogs: Bokmål,
// whatever language the system is set to.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "res/norwegian_texts.h"
#include "ui/elapsed_time.h"
#include "ui/ui_seam.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>

#include <memory>
#include <ostream>
#include <vector>

// Readable string lists in failure messages.
static void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '"' << list.join(QStringLiteral("\", \"")).toStdString() << '"';
}

namespace parcelock::test {
namespace {

// Test literals are UTF-8, so names such as "&Åpne" and "Størrelse" must go through this before
// they are compared with what Qt shows.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The visible texts of a menu's actions, without the shortcut after the tab.
QStringList ActionTexts(const QMenu& menu)
{
    // Menu texts may carry their shortcut after a tab, so a text like "&Kopier\tCtrl+C" is cut to
    // "&Kopier". A text without a tab comes back whole, and separators are dropped, which lets a
    // test compare the whole list.
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text().section(u'\t', 0, 0);
    return texts;
}

// ---------------------------------------------------------------- message boxes

TEST(NorwegianMessageBoxTest, StandardButtonsSpeakBokmal)
{
    using B = QMessageBox;
    // The order of the buttons matters only at the end: the last one listed is the one the test
    // clicks to close the box.
    struct Case {
        PromptKind kind;
        std::vector<std::pair<QMessageBox::StandardButton, const char*>> buttons;
    };
    const Case cases[] = {
        {PromptKind::Notice, {{B::Ok, "OK"}}},
        {PromptKind::Confirm, {{B::Ok, "OK"}, {B::Cancel, "Avbryt"}}},
        {PromptKind::Question, {{B::Yes, "&Ja"}, {B::No, "&Nei"}}},
        {PromptKind::QuestionWithCancel, {{B::Yes, "&Ja"}, {B::No, "&Nei"}, {B::Cancel, "Avbryt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        QStringList shown;
        // Set up before ShowPrompt, because that call returns only once the box has been answered.
        // The final check on ran() catches a box that never opened, in which case none of the
        // checks in here would have run.
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            for (const auto& [button, expected] : c.buttons) {
                QAbstractButton* control = box->button(button);
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(control->text(), Text(expected));
            }
            // Ends the box so that ShowPrompt can return: OK for a notice, Avbryt where there is
            // one, and Nei for the plain question.
            box->button(c.buttons.back().first)->click();
        });
        ShowPrompt(MakePrompt(c.kind, QStringLiteral("Spørsmål")));
        EXPECT_TRUE(answer.ran());
    }
}

// Checks the shortcut as well as the label: a translated "&Ja" must also answer to Alt+J. The
// button seen pressed is recorded apart from the answer, because Alt+N and the dead key Alt+Y both
// end in Answer::No.
TEST(NorwegianMessageBoxTest, AltWithTheBokmalMnemonicAnswersTheQuestion)
{
    struct Case {
        Qt::Key key;
        QMessageBox::StandardButton pressed; // NoButton: the key does nothing
        Answer result;
    };
    const Case cases[] = {
        {Qt::Key_J, QMessageBox::Yes, Answer::Yes},
        {Qt::Key_N, QMessageBox::No, Answer::No},
        // The English mnemonic is gone; the test then answers Nei itself.
        {Qt::Key_Y, QMessageBox::NoButton, Answer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QMessageBox::StandardButton pressed = QMessageBox::NoButton;
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            // Mnemonics are shortcuts, and Qt matches those only in the active window. A key sent
            // before the box is active would be lost and look like a missing mnemonic.
            box->activateWindow();
            if (!QTest::qWaitForWindowActive(box)) {
                ADD_FAILURE() << "the box never became the active window";
                // The box still has to be answered on this path, or ShowPrompt would go on
                // waiting.
                box->button(QMessageBox::No)->click();
                return;
            }
            QTest::keyClick(box, c.key, Qt::AltModifier);
            // A mnemonic presses its button at once and clicks it a moment later.
            for (QAbstractButton* button : box->buttons())
                if (button->isDown())
                    pressed = box->standardButton(button);
            // With Alt+Y no button is down, so the test clicks Nei to close the box. The variable
            // keeps NoButton, which is what the case expects, while the result becomes Answer::No.
            if (pressed == QMessageBox::NoButton)
                box->button(QMessageBox::No)->click();
        });
        EXPECT_EQ(
            ShowPrompt(MakePrompt(PromptKind::Question, QStringLiteral("Vil du erstatte den?"))),
            c.result);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(pressed, c.pressed);
    }
}

// ---------------------------------------------------------------- file dialogs

// A folder with a file and a subfolder for the dialogs to show.
class NorwegianFileDialogTest : public ::testing::Test {
protected:
    // Gives the file a fixed size and time so that their displayed forms can be compared exactly.
    // 2560 bytes are 2.5 times 1024, shown as "2,50 KiB".
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile existing(Path("gammel.encrypt"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write(QByteArray(2560, 'x'));
        // The buffered bytes must reach the file before its time is set. Written later, at close,
        // they would move the modification time to the present.
        existing.flush();
        ASSERT_TRUE(existing.setFileTime(QDateTime(QDate(2025, 2, 3), QTime(14, 5)),
                                         QFileDevice::FileModificationTime));
        existing.close();
        // The subfolder supplies the row whose Type column should read "Mappe".
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("arkiv")));
    }

    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    // Builds a request that can raise the dialog's own questions: an Open request insists on an
    // existing file, and a Save request asks before replacing one. The initial name includes the
    // temporary folder, so the request points at the files made in SetUp.
    FileDialogRequest Request(FileDialogKind kind, const char* initialName) const
    {
        FileDialogRequest request;
        request.kind = kind;
        request.title = QStringLiteral("Tittel");
        request.nameFilters = QStringList{QStringLiteral("Alle filer (*)")};
        request.initialName = Path(initialName);
        request.fileMustExist = kind == FileDialogKind::Open;
        request.confirmOverwrite = kind == FileDialogKind::Save;
        return request;
    }

private:
    // Removes the folder when the fixture is destroyed. GoogleTest makes a new fixture for each
    // test, so no test sees files left by another.
    QTemporaryDir m_dir;
};

// What a user reads in an open file dialog.
struct FileDialogTexts {
    // Texts are stored as the widgets hold them, with the "&" that marks the mnemonic.
    QString acceptButton;
    QString cancelButton;
    QStringList labels;
    // Sorted by ReadTexts, so a comparison does not depend on the order of the buttons in the
    // dialog.
    QStringList toolTips;
    QStringList columns;
    QString folderType; // the Type column of a subfolder
    QString fileSize;   // the Size and Date Modified columns of a file, as shown
    QString fileDate;
};

// What the dialog's views show in a column for a path, once the model's gatherer
// thread has described the file.
QString Shown(QFileDialog& dialog, QFileSystemModel& model, const QString& path, int column)
{
    // Looks the indexes up afresh at each call, since rows can move while the folder is still
    // being read. If the dialog has a proxy model, the text is taken from the proxy, which may
    // change what the views show.
    const auto read = [&] {
        const QModelIndex source = model.index(path, column);
        const QModelIndex shown =
            dialog.proxyModel() != nullptr ? dialog.proxyModel()->mapFromSource(source) : source;
        // An invalid index has no model. That happens while the path is unknown or when the proxy
        // filters it out, and it then counts as an empty text.
        return shown.model() != nullptr ? shown.model()->data(shown).toString() : QString();
    };
    // The gatherer thread delivers its results through the event loop, so the wait has to keep
    // that loop running; a plain sleep would never see them. On a timeout the failure is recorded
    // and the last text read, possibly empty, is returned.
    if (!QTest::qWaitFor([&] { return !read().isEmpty(); }))
        ADD_FAILURE() << "the file model never described " << path.toStdString();
    return read();
}

// Collects the texts from the dialog's child widgets, which exist only in Qt's own dialog and not
// in a native one. A widget that is not found leaves its field empty, so the caller's comparison
// fails instead of the program crashing.
FileDialogTexts ReadTexts(QFileDialog& dialog, const QString& folderPath, const QString& filePath)
{
    FileDialogTexts texts;
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        // The button box has a different standard button for each mode, so the accept mode decides
        // which one to ask for.
        const auto accept = dialog.acceptMode() == QFileDialog::AcceptOpen ? QDialogButtonBox::Open
                                                                           : QDialogButtonBox::Save;
        if (QPushButton* button = box->button(accept))
            texts.acceptButton = button->text();
        if (QPushButton* button = box->button(QDialogButtonBox::Cancel))
            texts.cancelButton = button->text();
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts.labels << label->text();
    for (const QToolButton* button : dialog.findChildren<QToolButton*>())
        if (!button->toolTip().isEmpty())
            texts.toolTips << button->toolTip();
    texts.toolTips.sort();
    if (auto* model = dialog.findChild<QFileSystemModel*>()) {
        // Headers are read in column order: name, size, type and date modified. The calls below
        // rely on the same numbering, with 1 for size, 2 for type and 3 for date.
        for (int column = 0; column < model->columnCount(); ++column)
            texts.columns << model->headerData(column, Qt::Horizontal).toString();
        texts.folderType = Shown(dialog, *model, folderPath, 2);
        texts.fileSize = Shown(dialog, *model, filePath, 1);
        texts.fileDate = Shown(dialog, *model, filePath, 3);
    }
    return texts;
}

// Opens the real dialog once in each mode, reads its texts from inside the callback and compares
// them after it has closed. Tool tips and columns must match in full, while the labels only need
// to include the three listed.
TEST_F(NorwegianFileDialogTest, LabelsButtonsColumnsAndToolTipsSpeakBokmal)
{
    struct Case {
        FileDialogKind kind;
        const char* acceptButton;
    };
    const Case cases[] = {
        {FileDialogKind::Open, "&Åpne"},
        {FileDialogKind::Save, "&Lagre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.acceptButton);
        FileDialogTexts texts;
        WhenOpen answer([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            // Copied out while the dialog is open, because its widgets cannot be relied on after
            // RunFileDialog returns.
            texts = ReadTexts(*dialog, Path("arkiv"), Path("gammel.encrypt"));
            dialog->reject();
        });
        // Rejecting the dialog must come back as an empty string, whatever name was proposed.
        EXPECT_EQ(RunFileDialog(Request(c.kind, "ny.encrypt"), nullptr), QString());
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(texts.acceptButton, Text(c.acceptButton));
        EXPECT_EQ(texts.cancelButton, Text("Avbryt"));
        for (const char* label : {"Søk i:", "Fil&navn:", "Filtype:"})
            EXPECT_TRUE(texts.labels.contains(Text(label)))
                << label << " among " << texts.labels.join(u'|').toStdString();
        // The expected list is written in sorted order to match the sorting in ReadTexts.
        EXPECT_EQ(texts.toolTips, (QStringList{Text("Detaljvisning"), Text("Fremover"),
                                               Text("Listevisning"), Text("Opprett ny mappe"),
                                               Text("Overordnet mappe"), Text("Tilbake")}));
        EXPECT_EQ(texts.columns, (QStringList{Text("Navn"), Text("Størrelse"), Text("Type"),
                                              Text("Dato endret")}));
        EXPECT_EQ(texts.folderType, Text("Mappe"));
        // Sizes and dates in Norwegian too, whatever the system's locale.
        EXPECT_EQ(texts.fileSize, Text("2,50 KiB"));
        // The time set in SetUp, 3 February 2025 at 14:05, is given and shown as local time, so
        // the result is the same in any time zone.
        EXPECT_EQ(texts.fileDate, Text("03.02.2025 14:05"));
    }
}

// Reads the right-click menu by nesting one callback in another: the outer one runs when the
// dialog opens, and the inner one when the menu pops up over it.
TEST_F(NorwegianFileDialogTest, ContextMenuOfTheFileListSpeaksBokmal)
{
    QStringList menuTexts;
    WhenOpen answer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        // The name is the one Qt itself gives the list inside its dialog.
        auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        // The folder is read in the background; the file items need a file under the point.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->indexAt(QPoint(1, 1)).isValid(); }));
        // Must be waiting before the signal is sent, because the menu runs its own event loop and
        // the emit returns only when the menu is closed. The callback closes the popup even if it
        // turns out not to be a QMenu.
        WhenOpen readMenu(
            [&](QWidget* popup) {
                if (auto* menu = qobject_cast<QMenu*>(popup))
                    menuTexts = ActionTexts(*menu);
                popup->close();
            },
            WhenOpen::Popup);
        // Stands in for a right click, at the same point that was just found to have an item under
        // it.
        emit list->customContextMenuRequested(QPoint(1, 1));
        dialog->reject();
    });
    RunFileDialog(Request(FileDialogKind::Save, "ny.encrypt"), nullptr);
    EXPECT_TRUE(answer.ran());
    // Only these four are looked for, so other items in the menu do not matter.
    for (const char* item : {"&Gi nytt navn", "&Slett", "Vis &skjulte filer", "&Ny mappe"})
        EXPECT_TRUE(menuTexts.contains(Text(item)))
            << item << " among " << menuTexts.join(u'|').toStdString();
}

// The questions and warnings the dialog itself asks when it is accepted.
TEST_F(NorwegianFileDialogTest, QuestionsOnAcceptSpeakBokmal)
{
    struct Case {
        FileDialogKind kind;
        const char* typedName;
        const char* question;
        std::vector<const char*> buttons;
        // The button the test clicks in the box, which decides whether the dialog closes or stays
        // open.
        QMessageBox::StandardButton answer;
        const char* chosen; // what the dialog returns afterwards; empty: cancelled
    };
    // The same existing file is saved twice, to cover both refusing and agreeing to replace it.
    // The third case opens a name that is not in the folder, which brings a warning with OK as its
    // only button.
    const Case cases[] = {
        {FileDialogKind::Save,
         "gammel.encrypt",
         "gammel.encrypt finnes allerede.\nVil du erstatte den?",
         {"&Ja", "&Nei"},
         QMessageBox::No,
         ""},
        {FileDialogKind::Save,
         "gammel.encrypt",
         "gammel.encrypt finnes allerede.\nVil du erstatte den?",
         {"&Ja", "&Nei"},
         QMessageBox::Yes,
         "gammel.encrypt"},
        {FileDialogKind::Open,
         "mangler.dat",
         "mangler.dat\nFinner ikke filen.\nKontroller at riktig filnavn er oppgitt.",
         {"OK"},
         QMessageBox::Ok,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        QString question;
        QStringList buttons;
        WhenOpen answer([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(Text(c.typedName));
            // Prepared before accept(), since the message box blocks inside that call until it is
            // answered.
            WhenOpen readBox([&](QWidget* inner) {
                auto* box = qobject_cast<QMessageBox*>(inner);
                ASSERT_NE(box, nullptr);
                question = box->text();
                for (QAbstractButton* button : box->buttons())
                    buttons << button->text();
                box->button(c.answer)->click();
            });
            // QFileDialog declares accept() protected, but it is public in QDialog. The call is
            // virtual, so QFileDialog's own version, with its checks, still runs.
            static_cast<QDialog*>(dialog)->accept(); // as the accept button does
            // After Nei, or after the warning about a missing file, the dialog stays open and must
            // be cancelled for RunFileDialog to return. After Ja it has already closed with its
            // file, and rejecting it would not be right.
            if (dialog->isVisible())
                dialog->reject();
        });
        const QString chosen = RunFileDialog(Request(c.kind, c.typedName), nullptr);
        EXPECT_TRUE(answer.ran());
        EXPECT_EQ(question, Text(c.question));
        QStringList expectedButtons;
        for (const char* button : c.buttons)
            expectedButtons << Text(button);
        // The order of buttons in a box follows the platform's layout, so both lists are sorted
        // first.
        buttons.sort();
        expectedButtons.sort();
        EXPECT_EQ(buttons, expectedButtons);
        // A cancelled dialog gives an empty path, whose file name is empty too and matches the ""
        // in the case. After Ja the path ends in gammel.encrypt, and only that part is compared.
        EXPECT_EQ(QFileInfo(chosen).fileName(), Text(c.chosen));
    }
}

// ---------------------------------------------------------------- text fields

TEST(NorwegianTextFieldTest, StandardContextMenusSpeakBokmal)
{
    // Both kinds of field must give the same seven texts in the same order, with separators left
    // out.
    const QStringList expected{Text("&Angre"),  Text("&Gjør om"), Text("Klipp &ut"),
                               Text("&Kopier"), Text("&Lim inn"), Text("Slett"),
                               Text("Merk alt")};
    QLineEdit line(QStringLiteral("tekst"));
    QPlainTextEdit plain(QStringLiteral("tekst"));
    // The caller owns these menus. Being declared after the fields, they are destroyed before
    // them, so a menu that has its field as parent is not deleted twice.
    const std::unique_ptr<QMenu> menus[] = {
        std::unique_ptr<QMenu>(line.createStandardContextMenu()),
        std::unique_ptr<QMenu>(plain.createStandardContextMenu()),
    };
    for (const auto& menu : menus) {
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(ActionTexts(*menu), expected);
    }
}

// ---------------------------------------------------------------- locale

TEST(NorwegianLocaleTest, QtWidgetsUseNorwegianWhileTheLogKeepsItsFullStop)
{
    // A default-constructed QLocale is the application's default, the one widgets take up, and not
    // necessarily the system's.
    EXPECT_EQ(QLocale().language(), QLocale::NorwegianBokmal);
    EXPECT_EQ(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
    // The elapsed time in the log does not follow Qt's locale.
    EXPECT_EQ(FormatElapsedTime(1500), "1.50 sek");
}

// ---------------------------------------------------------------- completeness

// Asks the program's catalogue about every text Qt looks up, answers nothing
// itself, and notes the texts the catalogue has no Bokmål for.
class MissingTextRecorder final : public QTranslator {
public:
    MissingTextRecorder()
    {
        // The catalogue is loaded into a private translator and asked directly, so the answer does
        // not depend on which translators are installed.
        m_loaded = m_catalogue.load(QString::fromLatin1(kNorwegianTextsCatalogue));
    }

    // Checked before the recorder is used: an unloaded catalogue translates nothing, and every Qt
    // text would be reported as missing.
    bool loaded() const { return m_loaded; }
    // The base class would call itself empty, since nothing is loaded into the recorder, and
    // installTranslator would then return false.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        const QLatin1StringView name(context);
        // Key names in shortcuts stay as printed on the keys. Qt's contexts start with
        // "Q"; the program's own texts are written in Bokmål already.
        if (name.startsWith(u'Q') && name != QLatin1StringView("QShortcut") &&
            m_catalogue.translate(context, sourceText, disambiguation, n).isEmpty()) {
            const QMutexLocker lock(&m_mutex); // the file model asks from its own thread
            // An entry reads like QFileDialog "Delete", with the context first and then the source
            // text. Being a set, it keeps one entry however often Qt repeats the lookup.
            m_missing.insert(QString(name) + QStringLiteral(" \"") + QString::fromUtf8(sourceText) +
                             u'"');
        }
        // A null string tells Qt to ask the next installed translator, so the dialogs still show
        // their normal texts while being recorded.
        return {};
    }

    QStringList missing() const
    {
        const QMutexLocker lock(&m_mutex);
        // A set has no fixed order, so the copy is sorted to keep failure messages the same from
        // run to run.
        QStringList list(m_missing.begin(), m_missing.end());
        list.sort();
        return list;
    }

private:
    QTranslator m_catalogue;
    bool m_loaded = false;
    // Mutable, like the set below, because translate() is const in QTranslator and still has to
    // lock and record.
    mutable QMutex m_mutex;
    mutable QSet<QString> m_missing;
};

// Opens each kind of box and dialog, and the two text field menus, only to make Qt look up their
// texts. A text missing from the catalogue shows up in the recorder even if no other test names
// it.
TEST_F(NorwegianFileDialogTest, EveryQtTextTheDialogsShowHasABokmalTranslation)
{
    MissingTextRecorder recorder;
    ASSERT_TRUE(recorder.loaded());
    // Qt asks the translator installed last first, so the recorder sees each lookup before any
    // other translator can answer it.
    ASSERT_TRUE(QCoreApplication::installTranslator(&recorder));

    for (PromptKind kind : {PromptKind::Notice, PromptKind::Confirm, PromptKind::Question,
                            PromptKind::QuestionWithCancel}) {
        WhenOpen answer([](QWidget* window) {
            if (auto* box = qobject_cast<QMessageBox*>(window))
                box->buttons().constLast()->click();
        });
        ShowPrompt(MakePrompt(kind, QStringLiteral("Spørsmål")));
    }
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        WhenOpen answer([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            // Switches to the detail view before the texts are read, so that lookups made there
            // are recorded as well.
            if (auto* detail = dialog->findChild<QToolButton*>(QStringLiteral("detailModeButton")))
                detail->click();
            // The result is dropped on purpose; reading the headers and columns makes the model
            // look up its texts.
            ReadTexts(*dialog, Path("arkiv"), Path("gammel.encrypt"));
            if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"))) {
                WhenOpen closeMenu([](QWidget* popup) { popup->close(); }, WhenOpen::Popup);
                emit list->customContextMenuRequested(QPoint(1, 1));
            }
            dialog->selectFile(QStringLiteral("gammel.encrypt"));
            // A Save dialog asks whether to replace the existing file, and rejecting that box
            // leaves the dialog open for the check below. An Open dialog finds the file and
            // accepts it without a question.
            WhenOpen closeBox([](QWidget* box) { static_cast<QDialog*>(box)->reject(); });
            static_cast<QDialog*>(dialog)->accept(); // as the accept button does
            if (dialog->isVisible())
                dialog->reject();
        });
        RunFileDialog(Request(kind, "ny.encrypt"), nullptr);
    }
    {
        QLineEdit line(QStringLiteral("tekst"));
        // Building the menu is enough to have its texts looked up, so it is deleted without being
        // shown.
        delete line.createStandardContextMenu();
        QPlainTextEdit plain(QStringLiteral("tekst"));
        delete plain.createStandardContextMenu();
    }

    // Taken out before the list is read, so that no later lookup reaches the recorder.
    QCoreApplication::removeTranslator(&recorder);
    EXPECT_EQ(recorder.missing(), QStringList());
}

} // namespace
} // namespace parcelock::test
