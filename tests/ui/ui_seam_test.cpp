// The real message boxes and file dialogs behind the seam.

#include "scripted_seam.h"
#include "ui_test_support.h"

#include "ui/resource_text.h"
#include "ui/ui_seam.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>

namespace parcelock::test {
namespace {

TEST(MessageBoxTest, IconFollowsTheButtonsUnlessOneIsAskedFor)
{
    struct Case {
        unsigned style;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton press;
        int result;
    };
    const Case cases[] = {
        {MB_OK, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_OKCANCEL, QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel,
         QMessageBox::Cancel, IDCANCEL},
        {MB_YESNO, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         IDNO},
        {MB_YESNOCANCEL, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes, IDYES},
        {MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, IDOK},
        {MB_YESNO | MB_ICONEXCLAMATION, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No,
         QMessageBox::Yes, IDYES},
        {MB_OK | MB_ICONERROR, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, IDOK},
    };
    const QString text = QStringLiteral("'/data/x'\nFilen finnes allerede.\nVil du erstatte den? ");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        WhenOpen answer([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Parcelock 2025"));
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->standardButtons(), c.buttons);
            QAbstractButton* button = box->button(c.press);
            ASSERT_NE(button, nullptr);
            button->click();
        });
        EXPECT_EQ(AfxMessageBox(text, c.style), c.result);
        EXPECT_TRUE(answer.ran());
    }
}

TEST(MessageBoxTest, StringNumberLoadsItsText)
{
    ScriptedSeam seam;
    seam.AnswerBox(IDOK);
    EXPECT_EQ(AfxMessageBox(IDS_NO_LOG), IDOK);
    ASSERT_EQ(seam.boxes().size(), 1u);
    EXPECT_EQ(seam.boxes()[0].text, QStringLiteral("Det finnes ingen logg å lagre."));
    EXPECT_EQ(seam.boxes()[0].icon, QMessageBox::Warning);
}

TEST(NameFilterTest, TableBecomesQtFiltersAndStopsAtTheEmptyName)
{
    EXPECT_EQ(NameFiltersFromTable(LoadString(IDS_LOG_FILTER)),
              (QStringList{"Tekstfiler (*.txt) (*.txt)", "Alle filer (*.*) (*.*)"}));
    EXPECT_EQ(NameFiltersFromTable(u"A|*.a||B|*.b||"), QStringList{"A (*.a)"});
    EXPECT_EQ(NameFiltersFromTable(u""), QStringList{});
}

// The names that the dialog's filter list shows, and the patterns it applies.
struct FilterView {
    QStringList visible;
    QStringList patterns;
};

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
    QFile(existing).open(QIODevice::WriteOnly);

    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = LoadString(IDS_OPEN_SOURCE_TITLE);
    request.nameFilters = NameFiltersFromTable(LoadString(IDS_SOURCE_FILTER));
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
        filters = ReadFilters(dialog);
        static_cast<QDialog*>(dialog)->accept(); // as the Open button does
    });
    EXPECT_EQ(QFileInfo(RunFileDialog(request, nullptr)).canonicalFilePath(),
              QFileInfo(existing).canonicalFilePath());
    EXPECT_TRUE(answer.ran());
    EXPECT_EQ(filters.visible,
              (QStringList{"Datafiler (*.dat,*.flt,*.txt)", "Alle filer (*.*)"}));
    EXPECT_EQ(filters.patterns, (QStringList{"*.dat", "*.flt", "*.txt"}));
}

TEST(FileDialogTest, SaveDialogAsksNoReplaceQuestionAndCancelGivesEmpty)
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = LoadString(IDS_SAVE_TARGET_TITLE);
    request.nameFilters = NameFiltersFromTable(LoadString(IDS_TARGET_FILTER));
    request.initialName = QStringLiteral("/no/such/folder/out");

    FilterView filters;
    WhenOpen answer([&](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Lagre målfil (.encrypt)"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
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
    WhenOpen second([](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("txt"));
        dialog->reject();
    });
    EXPECT_EQ(RunFileDialog(request, nullptr), QString());
    EXPECT_TRUE(second.ran());
}

} // namespace
} // namespace parcelock::test
