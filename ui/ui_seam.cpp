#include "ui/ui_seam.h"

#include "res/file_dialog_details.h"
#include "resource_text.h"
#include "screen_fit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTextEdit>

namespace parcelock {
namespace {

Prompter* g_prompter = nullptr;

QMessageBox::Icon DefaultIcon(PromptKind kind)
{
    return kind == PromptKind::Question || kind == PromptKind::QuestionWithCancel
               ? QMessageBox::Question
               : QMessageBox::Warning;
}

// The standard buttons of a kind, in order, with their answers.
QList<std::pair<QMessageBox::StandardButton, Answer>> ButtonsOf(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Confirm:
        return {{QMessageBox::Ok, Answer::Ok}, {QMessageBox::Cancel, Answer::Cancel}};
    case PromptKind::Question:
        return {{QMessageBox::Yes, Answer::Yes}, {QMessageBox::No, Answer::No}};
    case PromptKind::QuestionWithCancel:
        return {{QMessageBox::Yes, Answer::Yes},
                {QMessageBox::No, Answer::No},
                {QMessageBox::Cancel, Answer::Cancel}};
    case PromptKind::Notice:
        break;
    }
    return {{QMessageBox::Ok, Answer::Ok}};
}

// Adds the standard buttons of the prompt, with the default one. Esc presses
// Cancel or a lone OK; in a Yes/No question Qt lets it answer No.
void AddStandardButtons(QMessageBox& box, const Prompt& prompt)
{
    QPushButton* first = nullptr;
    QPushButton* preferred = nullptr;
    for (const auto& [standard, answer] : ButtonsOf(prompt.kind)) {
        QPushButton* button = box.addButton(standard);
        if (first == nullptr) {
            first = button;
        }
        if (prompt.defaultAnswer == answer) {
            preferred = button;
        }
        if (standard == QMessageBox::Cancel || prompt.kind == PromptKind::Notice) {
            box.setEscapeButton(button);
        }
    }
    box.setDefaultButton(preferred != nullptr ? preferred : first);
}

Answer AnswerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

// The technical detail: a read-only text a screen reader can name.
void SetDetail(QMessageBox& box, const QString& detail)
{
    box.setDetailedText(detail);
    if (auto* text = box.findChild<QTextEdit*>()) {
        text->setAccessibleName(QCoreApplication::translate("MessageBox", "Detaljer"));
    }
}

Answer ShowRealMessageBox(const Prompt& prompt)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) {
        owner = QApplication::activeWindow();
    }

    QMessageBox box(prompt.icon, prompt.caption, prompt.text, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* extra = nullptr;
    if (!prompt.extraButton.isEmpty()) {
        extra = box.addButton(prompt.extraButton, QMessageBox::ActionRole);
    }
    AddStandardButtons(box, prompt);
    if (!prompt.detail.isEmpty()) {
        SetDetail(box, prompt.detail);
    }
    KeepOnScreen(&box);
    // A box asked for while the wait cursor is on still takes an ordinary pointer.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();

    if (extra != nullptr && box.clickedButton() == extra) {
        return Answer::Extra;
    }
    return AnswerOf(box.standardButton(box.clickedButton()));
}

QString ShowRealFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    QFileDialog dialog(parent, request.title);
    // Qt's own dialog: native ones show filter names in their own way.
    QFileDialog::Options options =
        QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails;
    if (!request.confirmOverwrite) {
        options |= QFileDialog::DontConfirmOverwrite;
    }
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
    if (!request.defaultSuffix.isEmpty()) {
        dialog.setDefaultSuffix(request.defaultSuffix);
    }
    if (!request.initialName.isEmpty()) {
        const QFileInfo proposed(request.initialName);
        // A folder that does not exist would leave the dialog on an empty view; a
        // folder proposed is opened, with no name to choose yet.
        if (proposed.isDir()) {
            dialog.setDirectory(proposed.absoluteFilePath());
        } else if (proposed.isAbsolute() && !proposed.dir().exists()) {
            dialog.selectFile(proposed.fileName());
        } else {
            dialog.selectFile(request.initialName);
        }
    }
    KeepOnScreen(&dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

Prompter* InstallPrompter(Prompter* prompter)
{
    Prompter* previous = g_prompter;
    g_prompter = prompter;
    return previous;
}

Answer ShowPrompt(Prompt prompt)
{
    prompt.caption = ApplicationTitle();
    if (prompt.icon == QMessageBox::NoIcon) {
        prompt.icon = DefaultIcon(prompt.kind);
    }
    return g_prompter != nullptr ? g_prompter->Ask(prompt) : ShowRealMessageBox(prompt);
}

void Tell(const QString& text, QMessageBox::Icon icon)
{
    Prompt prompt;
    prompt.text = text;
    prompt.icon = icon;
    ShowPrompt(std::move(prompt));
}

bool AskYesNo(const QString& question, Answer defaultAnswer)
{
    Prompt prompt;
    prompt.kind = PromptKind::Question;
    prompt.text = question;
    prompt.defaultAnswer = defaultAnswer;
    return ShowPrompt(std::move(prompt)) == Answer::Yes;
}

void AnnounceToScreenReader(QObject* object, QAccessible::Event event)
{
    if (g_prompter != nullptr) {
        g_prompter->Announce(object, event);
        return;
    }
    QAccessibleEvent real(object, event);
    QAccessible::updateAccessibility(&real);
}

QString RunFileDialog(const FileDialogRequest& request, QWidget* parent)
{
    QString chosen = g_prompter != nullptr ? g_prompter->ChooseFile(request, parent)
                                           : ShowRealFileDialog(request, parent);
    // A name typed without an extension gets the default one, whichever dialog asked.
    if (!chosen.isEmpty() && !request.defaultSuffix.isEmpty() &&
        !QFileInfo(chosen).fileName().contains(u'.')) {
        chosen += u'.' + request.defaultSuffix;
    }
    return chosen;
}

QStringList NameFiltersFromTable(QStringView table)
{
    // The dialog reads a filter's patterns from its last parenthesis and shows the
    // text before it, so the name keeps its own parenthesised pattern list.
    QStringList filters;
    const QList<QStringView> parts = table.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) {
            break;
        }
        QStringList patterns = parts[i + 1].toString().split(u';', Qt::SkipEmptyParts);
        // In the table "*.*" means every file; here files often have no extension.
        for (QString& pattern : patterns) {
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters << parts[i].toString() + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters;
}

} // namespace parcelock
