#pragma once
// The one road to message boxes and file dialogs. The program shows the real
// boxes; a test installs its own Prompter that answers in advance and records
// what was asked.

#include <QAccessible>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QWidget;

namespace parcelock {

// The buttons a prompt offers.
enum class PromptKind {
    Notice,             // OK
    Confirm,            // OK and Cancel
    Question,           // Yes and No
    QuestionWithCancel, // Yes, No and Cancel
};

// The button that ended a prompt.
enum class Answer {
    Ok,
    Cancel,
    Yes,
    No,
    Extra, // the extra button of a prompt that has one
};

// A message box: its text, buttons and the answer Enter gives. ShowPrompt fills
// in the caption, and an icon left at NoIcon: the exclamation for Notice and
// Confirm, the question mark for the two questions.
struct Prompt {
    PromptKind kind = PromptKind::Notice;
    QString text;
    std::optional<Answer> defaultAnswer; // none: the first button
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString detail;      // technical text, shown under the box's "Vis detaljer" button
    QString extraButton; // a button before the others; it answers Extra
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    QString title;
    QStringList nameFilters;       // Qt form; see NameFiltersFromTable
    QString initialName;           // proposed file name, possibly with a folder
    QString defaultSuffix;         // added to a name typed without extension; empty: none
    bool fileMustExist = false;    // open: only an existing file is accepted
    bool confirmOverwrite = false; // save: ask before an existing file is chosen
};

// Message boxes, file dialogs and screen-reader events. The program's own shows
// the real ones; a test installs one that answers in advance.
class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows a prompt whose caption and icon are decided; the button pressed.
    virtual Answer Ask(const Prompt& prompt) = 0;
    // Returns the chosen full path, or an empty string when cancelled.
    virtual QString ChooseFile(const FileDialogRequest& request, QWidget* parent) = 0;
    // An event told to screen readers (see AnnounceToScreenReader).
    virtual void Announce(QObject* object, QAccessible::Event event) = 0;
};

// Routes every box and file dialog to `prompter` (nullptr: the real ones).
// Returns the prompter installed before.
Prompter* InstallPrompter(Prompter* prompter);

// Shows `prompt` with the application title as caption and waits for the user.
Answer ShowPrompt(Prompt prompt);
// An OK box: says `text` and waits.
void Tell(const QString& text, QMessageBox::Icon icon = QMessageBox::NoIcon);
// A Yes/No question; true: the user said Yes. `defaultAnswer` is Enter's.
bool AskYesNo(const QString& question, Answer defaultAnswer);

// Tells a screen reader, when one listens, that `event` happened to `object`.
void AnnounceToScreenReader(QObject* object, QAccessible::Event event);

// Shows a modal open or save dialog; the chosen full path, or empty on cancel.
QString RunFileDialog(const FileDialogRequest& request, QWidget* parent);

// "Name|patterns|Name|patterns||" (patterns separated by ';') to Qt name filters
// whose visible names are exactly the given names, with the file dialog's
// HideNameFilterDetails option. The pattern "*.*" becomes "*", so that files
// without an extension are listed too.
QStringList NameFiltersFromTable(QStringView table);

} // namespace parcelock
