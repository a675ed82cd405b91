#include "ui/ui_seam.h"

#include "res/file_dialog_details.h"
#include "ui/resource_text.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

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

int ShowRealMessageBox(const MessageBoxRequest& request)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr)
        owner = QApplication::activeWindow();

    QMessageBox box(request.icon, request.caption, request.text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QPushButton* escape = nullptr;
    switch (request.style & MB_BUTTONMASK) {
    case MB_OKCANCEL:
        first = box.addButton(QMessageBox::Ok);
        escape = box.addButton(QMessageBox::Cancel);
        break;
    case MB_YESNOCANCEL:
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        escape = box.addButton(QMessageBox::Cancel);
        break;
    case MB_YESNO:
        first = box.addButton(QMessageBox::Yes);
        second = box.addButton(QMessageBox::No);
        break;
    default:
        first = box.addButton(QMessageBox::Ok);
        escape = first;
        break;
    }
    const bool secondIsDefault = (request.style & MB_DEFMASK) == MB_DEFBUTTON2 && second != nullptr;
    box.setDefaultButton(secondIsDefault ? second : first);
    if (escape != nullptr)
        box.setEscapeButton(escape);
    // A box asked for while the wait cursor is on still takes an ordinary pointer.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();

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
    const MessageBoxRequest request{ApplicationTitle(), text, style, IconForStyle(style)};
    return g_seam != nullptr ? g_seam->ShowMessageBox(request) : ShowRealMessageBox(request);
}

int AfxMessageBox(unsigned stringId, unsigned style)
{
    return AfxMessageBox(LoadString(stringId), style);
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
