#include "ui/ui_seam.h"

#include "res/file_dialog_details.h"
#include "resource_text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>

namespace parcelock {
namespace {

UiSeam* g_seam = nullptr;

QMessageBox::Icon IconForStyle(unsigned style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        break;
    }
    const unsigned buttons = style & MB_BUTTONMASK;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? QMessageBox::Question
                                                            : QMessageBox::Warning;
}

// Adds the standard buttons of style and returns them in order. Esc presses
// Cancel or a lone OK; in a Yes/No question Qt lets it answer No.
QList<QPushButton*> AddStandardButtons(QMessageBox& box, unsigned style)
{
    QList<QPushButton*> buttons;
    QPushButton* escape = nullptr;
    switch (style & MB_BUTTONMASK) {
    case MB_OKCANCEL:
        buttons << box.addButton(QMessageBox::Ok);
        escape = box.addButton(QMessageBox::Cancel);
        buttons << escape;
        break;
    case MB_YESNOCANCEL:
        buttons << box.addButton(QMessageBox::Yes) << box.addButton(QMessageBox::No);
        escape = box.addButton(QMessageBox::Cancel);
        buttons << escape;
        break;
    case MB_YESNO:
        buttons << box.addButton(QMessageBox::Yes) << box.addButton(QMessageBox::No);
        break;
    default:
        escape = box.addButton(QMessageBox::Ok);
        buttons << escape;
        break;
    }
    if (escape != nullptr)
        box.setEscapeButton(escape);
    return buttons;
}

// The technical detail: a read-only text a screen reader can name.
void SetDetail(QMessageBox& box, const QString& detail)
{
    box.setDetailedText(detail);
    if (auto* text = box.findChild<QTextEdit*>())
        text->setAccessibleName(LoadString(IDS_NAME_DETAIL));
}

int ShowRealMessageBox(const MessageBoxRequest& request)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr)
        owner = QApplication::activeWindow();

    QMessageBox box(request.icon, request.caption, request.text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* extra = nullptr;
    if (!request.extras.extraButton.isEmpty())
        extra = box.addButton(request.extras.extraButton, QMessageBox::ActionRole);
    const QList<QPushButton*> buttons = AddStandardButtons(box, request.style);
    const qsizetype defaultIndex = (request.style & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : 0;
    box.setDefaultButton(buttons.value(defaultIndex, buttons.front()));
    if (!request.extras.detail.isEmpty())
        SetDetail(box, request.extras.detail);
    // A box asked for while the wait cursor is on still takes an ordinary pointer.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();

    if (extra != nullptr && box.clickedButton() == extra)
        return IDEXTRA;
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDCANCEL;
    }
}

QString ShowRealFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    QFileDialog dialog(parent, request.title);
    // Qt's own dialog: native ones show filter names in their own way.
    QFileDialog::Options options =
        QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (!request.confirmOverwrite)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    ShowFileDetailsInDefaultLocale(dialog);
    if (request.kind == FileDialogKind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    dialog.setNameFilters(request.nameFilters);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.initialName.isEmpty()) {
        const QFileInfo proposed(request.initialName);
        // A folder that does not exist would leave the dialog on an empty view; a
        // folder proposed is opened, with no name to choose yet.
        if (proposed.isDir())
            dialog.setDirectory(proposed.absoluteFilePath());
        else if (proposed.isAbsolute() && !proposed.dir().exists())
            dialog.selectFile(proposed.fileName());
        else
            dialog.selectFile(request.initialName);
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

UiSeam* InstallUiSeam(UiSeam* seam)
{
    UiSeam* previous = g_seam;
    g_seam = seam;
    return previous;
}

int AfxMessageBox(const QString& text, unsigned style)
{
    return AfxMessageBox(text, style, MessageBoxExtras{});
}

int AfxMessageBox(const QString& text, unsigned style, const MessageBoxExtras& extras)
{
    const MessageBoxRequest request{ApplicationTitle(), text, style, IconForStyle(style), extras};
    return g_seam != nullptr ? g_seam->ShowMessageBox(request) : ShowRealMessageBox(request);
}

int AfxMessageBox(unsigned stringId, unsigned style)
{
    return AfxMessageBox(LoadString(stringId), style);
}

void AnnounceToScreenReader(QObject* object, QAccessible::Event event)
{
    if (g_seam != nullptr) {
        g_seam->Announce(object, event);
        return;
    }
    QAccessibleEvent real(object, event);
    QAccessible::updateAccessibility(&real);
}

QString RunFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    QString chosen = g_seam != nullptr ? g_seam->ShowFileDialog(request, parent)
                                       : ShowRealFileDialog(request, parent);
    // A name typed without an extension gets the default one, whichever dialog asked.
    if (!chosen.isEmpty() && !request.defaultSuffix.isEmpty() &&
        !QFileInfo(chosen).fileName().contains(u'.'))
        chosen += u'.' + request.defaultSuffix;
    return chosen;
}

QStringList NameFiltersFromTable(QStringView table)
{
    // The dialog reads a filter's patterns from its last parenthesis and shows the
    // text before it, so the name keeps its own parenthesised pattern list.
    QStringList filters;
    const QList<QStringView> parts = table.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QStringList patterns = parts[i + 1].toString().split(u';', Qt::SkipEmptyParts);
        // In the table "*.*" means every file; here files often have no extension.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << parts[i].toString() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace parcelock
