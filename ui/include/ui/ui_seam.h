#pragma once
// The one road to message boxes and file dialogs. The program shows the real
// boxes; a test installs its own UiSeam that answers in advance and records what
// was asked.

#include <QAccessible>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QStringView>

class QWidget;

namespace parcelock {

// Buttons and icon of a message box, combined with |.
enum MessageBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_BUTTONMASK = 0xF,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    // Which button Enter presses; the first one unless asked otherwise.
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFMASK = 0xF00,
};

// The button that ended a message box (IDOK and IDCANCEL are also the command
// numbers of the dialogs' OK and cancel buttons).
enum DialogCommand : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    IDEXTRA = 100, // the extra button of a box that has one
};

// What a box may carry besides its text and buttons.
struct MessageBoxExtras {
    QString detail;      // technical text, shown under the box's "Vis detaljer" button
    QString extraButton; // a button before the others; it returns IDEXTRA
};

// A message box as it will be shown: caption and icon already decided.
struct MessageBoxRequest {
    QString caption;
    QString text;
    unsigned style = MB_OK;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    MessageBoxExtras extras;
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

class UiSeam {
public:
    virtual ~UiSeam() = default;
    // Returns the DialogCommand of the button pressed.
    virtual int ShowMessageBox(const MessageBoxRequest& request) = 0;
    // Returns the chosen full path, or an empty string when cancelled.
    virtual QString ShowFileDialog(const FileDialogRequest& request, QWidget* parent) = 0;
    // An event told to screen readers (see AnnounceToScreenReader).
    virtual void Announce(QObject* object, QAccessible::Event event) = 0;
};

// Routes every box and file dialog to `seam` (nullptr: the real ones). Returns the
// seam installed before.
UiSeam* InstallUiSeam(UiSeam* seam);

// Shows `text` with the application title as caption and waits for the user.
// Without an icon flag, OK and OK/Cancel boxes show the exclamation icon, Yes/No
// and Yes/No/Cancel boxes the question icon.
int AfxMessageBox(const QString& text, unsigned style = MB_OK);
// The same with a string-table text.
int AfxMessageBox(unsigned stringId, unsigned style = MB_OK);
// The same with technical detail below the text and, optionally, an extra button.
int AfxMessageBox(const QString& text, unsigned style, const MessageBoxExtras& extras);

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
