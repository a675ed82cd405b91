#include "ui/main_window.h"

#include "engine/engine.h"
#include "settings/defaults_check.h"
#include "settings/profile.h"
#include "res/images.h"
#include "about_dialog.h"
#include "activity_log.h"
#include "extension_notice.h"
#include "cipher_text.h"
#include "history_dialog.h"
#include "run_controller.h"
#include "first_focus.h"
#include "log_list.h"
#include "main_window_controls.h"
#include "main_window_layout.h"
#include "menu_keys.h"
#include "recipient_line.h"
#include "recipient_origin.h"
#include "resource_text.h"
#include "target_name.h"
#include "settings/settings_store.h"
#include "ui/ui_seam.h"
#include "white_space.h"
#include "window_place.h"

#include <QAction>
#include <QComboBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

#include <utility>

namespace parcelock {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// A direct child of `window` by object name.
template <class T>
T* NamedChild(const QWidget* window, const char* name)
{
    T* control = window->findChild<T*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(control != nullptr);
    return control;
}

} // namespace

MainWindow::MainWindow(Profile& profile, QString logFolder, QWidget* parent)
    : QDialog(parent, kWindowFlags), m_profile(profile)
{
    // A lock held by another program must neither freeze the window nor keep
    // a stop signal waiting.
    LockWait wait = m_profile.lockWait();
    wait.pause = [this] { return WaitForSettingsLock(); };
    m_profile.SetLockWait(std::move(wait));
    CreateControls();
    m_run = new RunController(m_profile, std::move(logFolder), m_logList, this);
    ApplyControlTexts();
    ShowCipherBadge();

    auto* about = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(about, &QShortcut::activated, this, &MainWindow::OnAbout);
    auto* history = new QShortcut(HistoryShortcut(), this);
    connect(history, &QShortcut::activated, this, &MainWindow::OnShowHistory);
    connect(m_sourceBrowseButton, &QPushButton::clicked, this, &MainWindow::OnBrowseSource);
    connect(m_targetBrowseButton, &QPushButton::clicked, this, &MainWindow::OnBrowseTarget);
    connect(m_saveLogButton, &QPushButton::clicked, this, &MainWindow::OnSaveLog);
    connect(m_runButton, &QPushButton::clicked, this, &MainWindow::OnOK);
    connect(m_exitButton, &QPushButton::clicked, this, &MainWindow::OnExit);
    connect(m_recipientLine, &RecipientLine::chooseRequested, this, &MainWindow::OnChooseRecipient);
    // A pick from the list, or typing and leaving the field, is a new source.
    connect(m_sourceField, &QComboBox::activated, this, &MainWindow::FollowSource);
    connect(m_sourceField->lineEdit(), &QLineEdit::editingFinished, this,
            &MainWindow::FollowSource);
    ConnectRun();
    AcceptFileDrops();
}

void MainWindow::ConnectRun()
{
    connect(m_run, &RunController::recipientShown, m_recipientLine, &RecipientLine::SetText);
    // After the line's own text: where IT fixes the recipient, its chooser is locked.
    connect(m_run, &RunController::recipientShown, m_recipientLine,
            [this] { LockChooser(*m_recipientLine, m_run->UserMayChooseRecipient()); });
    connect(m_run, &RunController::runningChanged, this, &MainWindow::SetRunning);
    connect(m_run, &RunController::progressed, m_runProgress, &QProgressBar::setValue);
    connect(m_run, &RunController::finished, this, &MainWindow::OnRunFinished);
}

ActivityLog& MainWindow::Log() const
{
    return m_run->Log();
}

bool MainWindow::IsRunning() const
{
    return m_run->IsRunning();
}

bool MainWindow::CancelRequested() const
{
    return m_run->CancelRequested();
}

const ContentCipherChoice& MainWindow::CipherChoice() const
{
    return m_run->CipherChoice();
}

MainWindow::~MainWindow()
{
    LockWait wait = m_profile.lockWait();
    wait.pause = nullptr; // it would call into this window
    m_profile.SetLockWait(std::move(wait));
    // Deleting the fields takes their focus away, which would report a source
    // change to a window that is half gone.
    disconnect(m_sourceField->lineEdit(), nullptr, this, nullptr);
    disconnect(m_sourceField, nullptr, this, nullptr);
}

void MainWindow::CreateControls()
{
    // Table order, which is also the tab order.
    QLabel* caption = nullptr; // a label names the control after it
    for (const ControlSpec& row : MainWindowControls()) {
        QWidget* control = CreateMainWindowControl(row, this);
        control->setObjectName(QLatin1String(row.name));
        if (caption != nullptr) {
            caption->setBuddy(control);
        }
        caption = row.kind == ControlKind::Label ? static_cast<QLabel*>(control) : nullptr;
    }
    LayOutMainWindow(this);
    m_sourceField = NamedChild<QComboBox>(this, "sourceField");
    m_targetField = NamedChild<QComboBox>(this, "targetField");
    m_sourceBrowseButton = NamedChild<QPushButton>(this, "browseSourceButton");
    m_targetBrowseButton = NamedChild<QPushButton>(this, "browseTargetButton");
    m_logList = NamedChild<LogList>(this, "logList");
    m_saveLogButton = NamedChild<QPushButton>(this, "saveLogButton");
    m_runProgress = NamedChild<QProgressBar>(this, "runProgress");
    m_recipientLine = NamedChild<RecipientLine>(this, "recipientLine");
    m_runButton = NamedChild<QPushButton>(this, "runButton");
    m_exitButton = NamedChild<QPushButton>(this, "exitButton");
    m_runButton->setDefault(true); // the OK command
    resize(kMainWindowStartSize.expandedTo(minimumSizeHint()));
    RememberPlace(this, m_profile);
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!m_initialised && !event->spontaneous()) {
        m_initialised = true;
        Initialise();
        FocusFirstTabStop(this);
    }
    QDialog::showEvent(event);
}

void MainWindow::Initialise()
{
    setWindowTitle(ApplicationTitle());
    setWindowIcon(LoadIconResource(kIconApp));

    const UserSettings settings = SettingsStore(m_profile).Load();
    LoadRecentPaths(m_sourceField, settings.recentSources);
    LoadRecentPaths(m_targetField, settings.recentTargets);

    m_logList->setTabStopDistance(LogTabStopPixels(font()));

    ApplyOpenWith();
    m_followedSource = m_sourceField->currentText();
    UpdateRecipientLine();
    // Said once, where the administrator's file has a key or section this
    // program does not know: a typo must not silently mean nothing.
    for (const std::string& unknown : UnknownDefaultsSettings(m_profile.defaultFiles())) {
        Log().LogMessage(
            tr("En innstilling fra IT blir ikke brukt: %1").arg(QString::fromStdString(unknown)));
    }
}

void MainWindow::ApplyControlTexts()
{
    // Without a name a field is read out by its content, an icon button not at all.
    for (const ControlSpec& row : MainWindowControls()) {
        auto* control = NamedChild<QWidget>(this, row.name);
        if (row.toolTip != nullptr) {
            control->setToolTip(ControlText(row.toolTip));
        }
        if (row.accessibleName == nullptr) {
            continue;
        }
        const QString name = ControlText(row.accessibleName);
        control->setAccessibleName(name);
        if (auto* field = qobject_cast<QComboBox*>(control)) {
            field->lineEdit()->setAccessibleName(name); // where the focus is
        }
    }
}

void MainWindow::AnnounceRunEnd(const QString& summary)
{
    // The log is the window's status: it carries the summary, and a screen
    // reader is told at once, also when no summary box follows.
    m_logList->setAccessibleDescription(summary);
    AnnounceToScreenReader(m_logList, QAccessible::Alert);
}

void MainWindow::LoadRecentPaths(QComboBox* combo, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        combo->addItem(QString::fromStdString(path));
    }
    if (combo->count() > 0) {
        combo->setCurrentIndex(0);
        combo->setEditText(combo->itemText(0));
    }
}

void MainWindow::PromoteRecentPath(QComboBox* combo, const QString& path)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(path, Qt::CaseInsensitive) == 0) {
            combo->removeItem(i);
            break;
        }
    }
    if (combo->count() >= kMaxRecentPaths) {
        combo->removeItem(kMaxRecentPaths - 1);
    }
    combo->insertItem(0, path);
    combo->setCurrentIndex(0);
    combo->setEditText(path); // also when entry 0 was already the current one
}

void MainWindow::ApplyTargetExtension(bool allowNotice)
{
    QLineEdit* field = m_targetField->lineEdit();
    const QString name = TrimWhiteSpace(field != nullptr ? field->text() : QString());
    // A name with the extension keeps its text, white space included.
    if (name.isEmpty() || HasEncryptExtension(name)) {
        return;
    }
    field->setText(WithEncryptExtension(name));

    if (allowNotice && !SettingsStore(m_profile).Load().dontShowAddExtension) {
        ExtensionNotice notice(m_profile, this);
        notice.exec();
    }
}

void MainWindow::FollowSource()
{
    const QString source = m_sourceField->currentText();
    if (IsRunning() || TrimWhiteSpace(source).isEmpty()) {
        return; // a cleared field keeps the source the target was proposed from
    }
    const QString target = m_targetField->currentText();
    const QString followed = TargetAfterSourceChange(m_followedSource, source, target);
    m_followedSource = source;
    if (followed != target) {
        m_targetField->setEditText(followed);
    }
}

void MainWindow::OnAbout()
{
    if (IsRunning()) {
        return;
    }
    AboutDialog about(this, CipherLine(CipherChoice()),
                      KeyTransportLine(m_run->Setup().keyTransport));
    about.exec();
}

void MainWindow::ShowCipherBadge()
{
    auto* badge = findChild<QLabel*>(QStringLiteral("creditPicture"));
    if (badge == nullptr) {
        return;
    }
    const KeyTransportChoice& transport = m_run->Setup().keyTransport;
    badge->setPixmap(CipherBadge(CipherChoice(), transport, badge->size()));
    badge->setToolTip(CipherBadgeTip(CipherChoice(), transport));
    badge->setAccessibleName(CipherBadgeTip(CipherChoice(), transport));
}

void MainWindow::OnBrowseSource()
{
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = tr("Åpne kildefil (flatfil)");
    request.nameFilters = NameFiltersFromTable(
        tr("Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||"));
    request.fileMustExist = true;
    BrowseInto(m_sourceField, request);
}

void MainWindow::OnBrowseTarget()
{
    // The name goes in unchanged: the extension and the question about replacing
    // an existing file belong to the run.
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.title = tr("Lagre målfil (.encrypt)");
    request.nameFilters =
        NameFiltersFromTable(tr("Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||"));
    request.confirmOverwrite = false;
    BrowseInto(m_targetField, request);
}

void MainWindow::BrowseInto(QComboBox* combo, FileDialogRequest request)
{
    request.initialName = combo->currentText();
    const QString path = RunFileDialog(request, this);
    if (path.isEmpty()) {
        return;
    }
    PromoteRecentPath(combo, path);
    if (combo == m_sourceField) {
        FollowSource();
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        OnCancel();
        event->accept();
        return;
    }
    if (IsContextMenuKey(*event)) {
        OpenContextMenuFromKey(*this, *event);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu of this platform cannot be extended; the About item lives in
    // the window's own context menu instead.
    if (IsRunning()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    AddRecipientActions(menu);
    menu.addSeparator();
    const QAction* history = menu.addAction(HistoryMenuText());
    connect(history, &QAction::triggered, this, &MainWindow::OnShowHistory);
    const QAction* about = menu.addAction(tr("&Om Parcelock 2025..."));
    GiveMnemonics(menu);
    event->accept();
    if (menu.exec(event->globalPos()) == about) {
        OnAbout();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized)) {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        return;
    }
    // Back in the window, the user may have put a certificate in place meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !IsRunning() &&
        m_recipientLine != nullptr && isVisible()) {
        UpdateRecipientLine();
    }
    QDialog::changeEvent(event);
}

void MainWindow::OnShowHistory()
{
    if (IsRunning()) {
        return;
    }
    HistoryDialog history(m_run->LogFolder(), this, &m_profile);
    history.exec();
}

} // namespace parcelock
