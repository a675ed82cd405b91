// The real message boxes and file dialogs behind the seam.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "ui/ui_seam.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace parcelock::test {
namespace {

// The real box is opened by ShowPrompt and closed by the watcher. Each case checks three things
// that follow from the prompt: the icon, the set of buttons and the answer returned for the
// pressed one.
TEST(MessageBoxTest, IconFollowsTheButtonsUnlessOneIsAskedFor)
{
    using K = PromptKind;
    struct Case {
        PromptKind kind;
        // An icon other than NoIcon overrides the kind's own, as when a Question is shown with
        // Warning. The buttons still follow the kind.
        QMessageBox::Icon asked; // NoIcon: the kind's own
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        Answer result;
    };
    // Without an icon asked for, Notice and Confirm show Warning, and both question kinds show
    // Question.
    const Case cases[] = {
        {K::Notice, QMessageBox::NoIcon, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok,
         Answer::Ok},
        {K::Confirm, QMessageBox::NoIcon, QMessageBox::Warning,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, Answer::Cancel},
        {K::Question, QMessageBox::NoIcon, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::No, Answer::No},
        {K::QuestionWithCancel, QMessageBox::NoIcon, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, Answer::Yes},
        {K::Notice, QMessageBox::Information, QMessageBox::Information, QMessageBox::Ok,
         QMessageBox::Ok, Answer::Ok},
        {K::Question, QMessageBox::Warning, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, Answer::Yes},
        {K::Notice, QMessageBox::Critical, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok,
         Answer::Ok},
    };
    const QString text = QStringLiteral("'/data/x'\nFilen finnes allerede.\nVil du erstatte den? ");
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Set up before ShowPrompt, which doesn't return until the box is closed. The click at the
        // end of this function is what closes it.
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Parcelock 2025"));
            EXPECT_EQ(box->text(), text);
            // Plain text keeps line breaks and characters such as "<" as they are. With automatic
            // detection, a path that looks like markup could be shown as rich text.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            QAbstractButton* button = box->button(c.press);
            // A box without the wanted button gives null here, which must stop the function before
            // the click.
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(ShowPrompt(MakePrompt(c.kind, text, c.asked)), c.result);
        // The checks on the box sit inside the watcher, so a box that never opened would skip them
        // all unnoticed.
        EXPECT_TRUE(answer.ran());
    }
}

// Enter presses the default button: the first one unless the second is asked for.
TEST(MessageBoxTest, EnterPressesTheDefaultButton)
{
    using K = PromptKind;
    const struct {
        PromptKind kind;
        // Empty leaves the choice to the kind: Yes for Question, OK for Notice.
        std::optional<Answer> asked;
        QMessageBox::StandardButton defaultButton;
        Answer result;
    } cases[] = {
        {K::Question, std::nullopt, QMessageBox::Yes, Answer::Yes},
        {K::Question, Answer::No, QMessageBox::No, Answer::No},
        {K::Confirm, Answer::Cancel, QMessageBox::Cancel, Answer::Cancel},
        {K::QuestionWithCancel, Answer::No, QMessageBox::No, Answer::No},
        {K::Notice, std::nullopt, QMessageBox::Ok, Answer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            // The default button is compared on its own as well, so a wrong default can be told
            // from a key press that went astray.
            EXPECT_EQ(box->defaultButton(), box->button(c.defaultButton));
            // The key goes to the box and not to a button, so it is the box that has to find its
            // default.
            QTest::keyClick(box, Qt::Key_Return);
        });
        const QString question = QStringLiteral("Vil du kryptere likevel?");
        EXPECT_EQ(ShowPrompt(MakePrompt(c.kind, question, QMessageBox::NoIcon, c.asked)), c.result);
        EXPECT_TRUE(answer.ran());
    }
}

// A box with technical detail under "Vis detaljer" and an extra button before OK.
TEST(MessageBoxTest, DetailAndExtraButton)
{
    const QString text = QStringLiteral("Det finnes ikke noe mottakersertifikat i startmappen.");
    const QString detail = QStringLiteral("Error: Failed to perform encryption. Error opening "
                                          "certificate file.\n Conversion could not be completed.");
    const struct {
        const char* name;
        // Empty means that the prompt asks for no extra button.
        QString extraButton;
        bool pressExtra;
        Answer result;
    } cases[] = {
        {"ExtraPressed", QStringLiteral("Velg &mottaker..."), true, Answer::Extra},
        {"OkPressed", QStringLiteral("Velg &mottaker..."), false, Answer::Ok},
        {"DetailOnly", QString(), false, Answer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->detailedText(), detail);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            // The button that unfolds the detail has the action role too, so the role alone
            // doesn't single out the extra one. Leaving out the text "detaljer" does.
            QAbstractButton* extra = nullptr;
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole &&
                    !button->text().contains(QStringLiteral("detaljer")))
                    extra = button;
            // An extra button must exist exactly when the prompt names one. Stopping here also
            // keeps a null pointer from being clicked below.
            ASSERT_EQ(extra != nullptr, !c.extraButton.isEmpty());
            if (extra != nullptr) {
                // The text is compared with its "&", which marks the keyboard shortcut and stays
                // part of the button's text.
                EXPECT_EQ(extra->text(), c.extraButton);
            }
            // OK stays the default and the answer to Esc.
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
            EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::Ok));
            (c.pressExtra ? extra : box->button(QMessageBox::Ok))->click();
        });
        Prompt prompt = MakePrompt(PromptKind::Notice, text);
        // MakePrompt has no parameters for the detail and the extra button, so they are set on the
        // finished prompt.
        prompt.detail = detail;
        prompt.extraButton = c.extraButton;
        EXPECT_EQ(ShowPrompt(prompt), c.result);
        EXPECT_TRUE(answer.ran());
    }
}

TEST(MessageBoxTest, StringNumberLoadsItsText)
{
    // With the scripted seam installed no real box opens: ShowPrompt ends up in ScriptedSeam::Ask,
    // which records the prompt.
    ScriptedSeam seam;
    seam.AnswerBox(Answer::Ok);
    EXPECT_EQ(ShowPrompt(
                  MakePrompt(PromptKind::Notice, QStringLiteral("Det finnes ingen logg å lagre."))),
              Answer::Ok);
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("Det finnes ingen logg å lagre."));
    // MakePrompt left the icon at NoIcon, so ShowPrompt must have filled in the kind's own icon
    // before it passed the prompt on.
    EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Warning);
}

TEST(NameFilterTest, TableBecomesQtFiltersAndStopsAtTheEmptyName)
{
    // A table is a row of names and patterns, each ended by "|". Qt takes the patterns from the
    // last parentheses of a filter, so they are added after the whole name, even when that already
    // ends in some: "Tekstfiler (*.txt)" becomes "Tekstfiler (*.txt) (*.txt)".
    EXPECT_EQ(NameFiltersFromTable(u"Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||"),
              (QStringList{"Tekstfiler (*.txt) (*.txt)", "Alle filer (*.*) (*)"}));
    // The "||" after "*.a" is an empty name and ends the table, so B is never reached.
    EXPECT_EQ(NameFiltersFromTable(u"A|*.a||B|*.b||"), QStringList{"A (*.a)"});
    // "*.*" lists every file; other patterns stay as they are.
    EXPECT_EQ(NameFiltersFromTable(u"X|*.x;*.*;a*.*||"), QStringList{"X (*.x * a*.*)"});
    EXPECT_EQ(NameFiltersFromTable(u""), QStringList{});
}

// The names that the dialog's filter list shows, and the patterns it applies.
struct FilterView {
    // Filter names as the user reads them, in the order of the list.
    QStringList visible;
    // Patterns of the filter in force at the time of reading, not those of every filter.
    QStringList patterns;
};

// Looks inside Qt's own file dialog by object name and type. A part that isn't found leaves its
// list empty, and the comparisons in the tests then fail.
FilterView ReadFilters(QFileDialog* dialog)
{
    FilterView view;
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            view.visible << combo->itemText(i);
    if (auto* model = dialog->findChild<QFileSystemModel*>())
        view.patterns = model->nameFilters();
    return view;
}

TEST(FileDialogTest, OpenDialogShowsExactFilterNamesAndReturnsTheChosenPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("input.dat"));
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement. An Open dialog that wants an existing file can then accept it.
    QFile(existing).open(QIODevice::WriteOnly);

    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = QStringLiteral("Åpne kildefil (flatfil)");
    request.nameFilters = NameFiltersFromTable(
        u"Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||");
    // A full path sets two things: the folder the dialog starts in, checked below, and the file it
    // returns when accepted untouched.
    request.initialName = existing;
    request.fileMustExist = true;

    FilterView filters;
    WhenOpen answer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Åpne kildefil (flatfil)"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->directory().canonicalPath(), QDir(dir.path()).canonicalPath());
        // Copied out now, since the dialog's widgets can't be counted on after RunFileDialog
        // returns.
        filters = ReadFilters(dialog);
        // QFileDialog's accept() is protected, but QDialog's is public. Calling it through the
        // base class still runs the file dialog's own version, which checks the chosen file.
        static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    });
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link, which gives one file two spellings.
    EXPECT_EQ(QFileInfo(RunFileDialog(request, nullptr)).canonicalFilePath(),
              QFileInfo(existing).canonicalFilePath());
    EXPECT_TRUE(answer.ran());
    // The list shows the names without the patterns that were added for Qt.
    EXPECT_EQ(filters.visible, (QStringList{"Datafiler (*.dat,*.flt,*.txt)", "Alle filer (*.*)"}));
    // The first filter is the one in force when the dialog opens, so only its patterns are seen.
    EXPECT_EQ(filters.patterns, (QStringList{"*.dat", "*.flt", "*.txt"}));
}

// The names the dialog lists in its folder under each of its filters.
TEST(FileDialogTest, AllFilesListsFilesWithoutAnExtensionInEachDialog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "flatfile" is the name that matters: it has no dot, so a literal "*.*" pattern would leave
    // it out.
    const QStringList names{QStringLiteral("flatfile"), QStringLiteral("data.dat"),
                            QStringLiteral("notes.txt"), QStringLiteral("out.encrypt")};
    for (const QString& name : names)
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);

    const struct {
        const char16_t* table;
        FileDialogKind kind;
        // In sorted order, because the listing is sorted before it is compared.
        QStringList firstFilterLists;
    } cases[] = {
        {u"Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||",
         FileDialogKind::Open,
         {"data.dat", "notes.txt"}},
        {u"Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||",
         FileDialogKind::Save,
         {"out.encrypt"}},
        {u"Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||", FileDialogKind::Save, {"notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.table).toStdString());
        FileDialogRequest request;
        request.kind = c.kind;
        request.nameFilters = NameFiltersFromTable(QStringView(c.table));
        // "x" doesn't exist. Its path serves to open the dialog in the test folder.
        request.initialName = dir.filePath(QStringLiteral("x"));
        ASSERT_EQ(request.nameFilters.size(), 2);

        QList<QStringList> listed; // per filter
        WhenOpen answer([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            auto* model = dialog->findChild<QFileSystemModel*>();
            ASSERT_NE(model, nullptr);
            // Works the list out anew at each call, so it can be polled while the model is still
            // filling.
            const auto listing = [&] {
                const QModelIndex folder = model->index(dir.path());
                QStringList shown;
                for (int row = 0; row < model->rowCount(folder); ++row) {
                    const QModelIndex index = model->index(row, 0, folder);
                    // A file system model may keep files that its filter rejects as disabled rows,
                    // so only enabled rows count as listed.
                    if (model->flags(index) & Qt::ItemIsEnabled)
                        shown << model->fileName(index);
                }
                shown.sort();
                return shown;
            };
            // How many names to wait for under each filter: 2 and then 4 in the first case.
            const qsizetype expected[] = {c.firstFilterLists.size(), names.size()};
            // The narrow filter has to come first. The list then grows from one filter to the
            // next, and the wait for "at least this many" can't be met by names left from the
            // wider filter.
            for (int i = 0; i < 2; ++i) {
                dialog->selectNameFilter(request.nameFilters[i]);
                // The model reads the folder in the background.
                (void)QTest::qWaitFor([&] { return listing().size() >= expected[i]; });
                // Stored even if the wait timed out: the comparison after the dialog then shows
                // which names were missing.
                listed << listing();
            }
            dialog->reject();
        });
        RunFileDialog(request, nullptr);
        // Both this and the size check must hold before listed[0] and listed[1] are read.
        ASSERT_TRUE(answer.ran());
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[0], c.firstFilterLists);
        QStringList all = names;
        all.sort();
        EXPECT_EQ(listed[1], all) << "Alle filer";
    }
}

TEST(FileDialogTest, SaveDialogAsksNoReplaceQuestionAndCancelGivesEmpty)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = QStringLiteral("Lagre målfil (.encrypt)");
    request.nameFilters =
        NameFiltersFromTable(u"Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||");
    // The folder doesn't exist, and the dialog must still open and offer its filters.
    request.initialName = QStringLiteral("/no/such/folder/out");

    FilterView filters;
    WhenOpen answer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Lagre målfil (.encrypt)"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        // confirmOverwrite was left unset in the request, and the dialog then has to skip its own
        // question about replacing a file.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        // No extension is added by the dialog unless the request names one.
        EXPECT_EQ(dialog->defaultSuffix(), QString());
        filters = ReadFilters(dialog);
        dialog->reject();
    });
    EXPECT_EQ(RunFileDialog(request, nullptr), QString());
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(filters.visible, (QStringList{"Krypterte filer (*.encrypt)", "Alle filer (*.*)"}));

    // A save that asks before replacing, with a default extension.
    request.confirmOverwrite = true;
    request.defaultSuffix = QStringLiteral("txt");
    // The second dialog is made from the same request with two fields changed, so any difference
    // in its options comes from those fields.
    WhenOpen second([](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
        dialog->reject();
    });
    // Cancelling gives an empty path here too, whatever default extension is set.
    EXPECT_EQ(RunFileDialog(request, nullptr), QString());
    EXPECT_TRUE(second.ran());
}

} // namespace
} // namespace parcelock::test
