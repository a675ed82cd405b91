/*
 * Reads the latest history lines once, at construction, into a table and two lists beside it: the
 * raw lines for copying and the parsed rows for searching and details. The table's row number is
 * the index into both lists, so the table must not be sorted or have rows removed on its own. The
 * search therefore only hides rows. An event filter on the table takes Enter and the copy keys
 * before the table handles them itself.
 */
#include "history_dialog.h"

#include "history/history_file.h"
#include "history/run_record.h"
#include "resource_text.h"
#include "screen_fit.h"
#include "window_place.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace parcelock {
namespace {

// Shared by all viewers in the process. Empty until one is installed, and OpenFolder then uses the
// desktop's own service.
FolderOpener g_opener;

// Rows the viewer is as tall as when it first opens.
constexpr int kOpeningRows = 12;
// The reason column is no wider than this many characters; its tooltip holds it all.
constexpr int kReasonCharacters = 48;

// The flags leave out editing, so a cell can be selected but not changed. Sizes are set to the
// right so that they line up. The caller hands the new item to the table, which then owns it.
QTableWidgetItem* Cell(const QString& text, HistoryColumn column)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (column == HistoryColumn::Size) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// Every field of a run, selectable and copyable, with a button that copies it all.
void ShowDetailsBox(const QString& details, QWidget* parent)
{
    // Lives on the stack: exec() returns only when the box is closed, and the controls go with it
    // as its children.
    QDialog box(parent);
    box.setObjectName(QStringLiteral("historyDetails"));
    box.setWindowTitle(HistoryDialog::tr("Detaljer – %1").arg(ApplicationTitle()));
    auto* text = new QPlainTextEdit(details, &box);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setAccessibleName(HistoryDialog::tr("Detaljer"));
    auto* buttons = new QDialogButtonBox(&box);
    // A button in the action role neither accepts nor rejects, so the box stays open after
    // copying.
    QPushButton* copy =
        buttons->addButton(HistoryDialog::tr("&Kopier alt"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(HistoryDialog::tr("&Lukk"));
    // Captures its own copy of the text, and copies all of it whatever is selected in the field.
    QObject::connect(copy, &QPushButton::clicked,
                     [details] { QApplication::clipboard()->setText(details); });
    // The Close button has the reject role, so its click arrives here as rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(text, 1);
    layout->addWidget(buttons);
    // Wide enough for the longest field; the screen bounds it.
    const QFontMetrics metrics = text->fontMetrics();
    int widest = 0;
    for (const QString& line : details.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Line feeds are one fewer than lines: ten lines hold nine, and 9 + 4 gives the height of
    // thirteen lines plus 60 pixels, three lines more than the text needs.
    box.resize(widest + 4 * metrics.averageCharWidth() + 60,
               metrics.lineSpacing() * (static_cast<int>(details.count(u'\n')) + 4) + 60);
    KeepOnScreen(&box);
    // The text takes the focus from the buttons, so the arrow keys and the copy keys work on it at
    // once.
    text->setFocus();
    box.exec();
}

} // namespace

FolderOpener InstallFolderOpener(FolderOpener opener)
{
    return std::exchange(g_opener, std::move(opener));
}

QString HistoryMenuText()
{
    return HistoryDialog::tr("Vis &historikk...") + u'\t' +
           HistoryShortcut().toString(QKeySequence::NativeText);
}

QKeySequence HistoryShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_H);
}

// The order matters: Fill writes to controls that CreateControls makes, and SizeToColumns measures
// the cells that Fill puts in. The remembered size comes last, since the computed one would
// otherwise overwrite it.
HistoryDialog::HistoryDialog(QString folder, QWidget* parent, const Profile* profile)
    : QDialog(parent), m_folder(std::move(folder))
{
    setWindowTitle(tr("Historikk – %1").arg(ApplicationTitle()));
    CreateControls();
    Fill();
    SizeToColumns();
    if (profile != nullptr) {
        RememberHistoryViewerSize(this, *profile);
    } else {
        KeepOnScreen(this);
    }
}

void HistoryDialog::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    auto* searchRow = new QHBoxLayout;
    auto* searchLabel = new QLabel(tr("&Søk:"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(tr("Filnavn, mottaker eller dato"));
    m_search->setClearButtonEnabled(true);
    m_search->setAccessibleName(tr("Søk i historikken"));
    // Lets the label's mnemonic, Alt+S, move the focus to the field, as a label takes none itself.
    searchLabel->setBuddy(m_search);
    // textChanged also comes when the clear button empties the field, so the rows are filtered
    // again then too.
    connect(m_search, &QLineEdit::textChanged, this, &HistoryDialog::Filter);
    connect(m_search, &QLineEdit::returnPressed, this, &HistoryDialog::GoToFirstShownRow);
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    CreateTable();
    layout->addWidget(m_table, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(tr("&Kopier"), QDialogButtonBox::ActionRole);
    QPushButton* open = buttons->addButton(tr("Åpne &mappen"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(tr("&Lukk"));
    // Enter belongs to the search and the table, never to a button.
    copy->setAutoDefault(false);
    open->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &HistoryDialog::CopySelection);
    connect(open, &QPushButton::clicked, this, &HistoryDialog::OpenFolder);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void HistoryDialog::CreateTable()
{
    // Count is the number of columns and not a column itself. The header texts have to come in the
    // order of the enum.
    m_table = new QTableWidget(0, static_cast<int>(HistoryColumn::Count), this);
    m_table->setHorizontalHeaderLabels(HistoryHeaders());
    m_table->setAccessibleName(tr("Historikk"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the table's keys before the table does.
    m_table->installEventFilter(this);
    connect(m_table, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { ShowDetails(row); });
    connect(m_table, &QTableWidget::customContextMenuRequested, this,
            &HistoryDialog::ShowTableMenu);
}

void HistoryDialog::Fill()
{
    // The folder is passed in the byte encoding Qt uses for file names. At most kMaxRows lines are
    // shown, and the summary counts the lines read here, not all that the file may hold.
    const std::vector<std::string> lines =
        ReadLatestHistoryLines(QFile::encodeName(m_folder).toStdString(), kMaxRows);
    m_table->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const std::string& line = lines[static_cast<std::size_t>(row)];
        // Both lists grow by one in each round, which keeps index and table row equal. The raw
        // line is kept because copying gives it out unchanged.
        m_lines << QString::fromStdString(line);
        m_rows.push_back(MakeHistoryRow(SplitHistoryLine(line)));
        FillRow(row, m_rows.back());
    }
    const QString file = QDir::toNativeSeparators(m_folder + u'/' + kHistoryFileName);
    // The count picks the singular or the plural from the catalogue.
    m_summary->setText(lines.empty() ? tr("Ingen krypteringer er registrert i %1.").arg(file)
                                     : tr("%n krypteringer, nyeste øverst. Fil: %1", nullptr,
                                          static_cast<int>(lines.size()))
                                           .arg(file));
    if (!lines.empty()) {
        // NoUpdate makes the first run current without selecting it: Enter has a row to open,
        // while copying gives nothing until the user selects.
        m_table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    }
}

void HistoryDialog::FillRow(int row, const HistoryRow& shown)
{
    for (int column = 0; column < static_cast<int>(HistoryColumn::Count); ++column) {
        // The cells must be in place before the lookups below, since item() returns null for a
        // cell that was never set.
        m_table->setItem(row, column, Cell(shown.texts[column], HistoryColumn(column)));
    }
    QTableWidgetItem* result = m_table->item(row, static_cast<int>(HistoryColumn::Result));
    result->setForeground(shown.resultColour);
    QFont bold = result->font();
    bold.setBold(true);
    result->setFont(bold);
    m_table->item(row, static_cast<int>(HistoryColumn::File))->setToolTip(shown.fileToolTip);
    QTableWidgetItem* reason = m_table->item(row, static_cast<int>(HistoryColumn::Reason));
    // The column may be cut to kReasonCharacters, so the tooltip carries the full text.
    reason->setToolTip(reason->text());
}

void HistoryDialog::SizeToColumns()
{
    // Fits every column to its content first; the reason is then cut back if it is too wide. At an
    // average of 7 pixels a character, its limit is 7 * 48 = 336 pixels.
    m_table->resizeColumnsToContents();
    const int reason = static_cast<int>(HistoryColumn::Reason);
    const int widest = fontMetrics().averageCharWidth() * kReasonCharacters;
    m_table->setColumnWidth(reason, std::min(m_table->columnWidth(reason), widest));
    // Starts with the frame on both sides and the vertical scroll bar, so that a long history does
    // not take that width from the columns.
    int width = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_table->columnCount(); ++column) {
        width += m_table->columnWidth(column);
    }
    // Stretched to the end, the last column is never narrower than this.
    width += std::max(0, m_table->horizontalHeader()->defaultSectionSize() -
                             m_table->columnWidth(reason));
    const QMargins margins = layout()->contentsMargins();
    width += margins.left() + margins.right();
    // Adds 12 - 4 = 8 default row heights to the height the layout asks for: 240 pixels with rows
    // of 30. The max keeps the addition from going negative if kOpeningRows is set below 4.
    const int height = sizeHint().height() + m_table->verticalHeader()->defaultSectionSize() *
                                                 std::max(0, kOpeningRows - 4);
    resize(std::max(width, sizeHint().width()), height);
}

void HistoryDialog::Filter(const QString& query)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        // Hiding a row does not deselect it, which is why SelectedLines tests for hidden rows once
        // more.
        m_table->setRowHidden(row,
                              !HistoryRowMatches(m_rows[static_cast<std::size_t>(row)], query));
    }
}

void HistoryDialog::GoToFirstShownRow()
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (!m_table->isRowHidden(row)) {
            // Unlike the call in Fill, this one also selects the row. With the focus moved to the
            // table, a second Enter opens the details. When the search hides every row, nothing
            // changes.
            m_table->setCurrentCell(row, 0);
            m_table->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void HistoryDialog::ShowDetails(int row)
{
    // Callers may pass a row that is not there, such as the -1 a table gives for no row; nothing
    // is shown then.
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return;
    }
    ShowDetailsBox(m_rows[static_cast<std::size_t>(row)].details, this);
}

void HistoryDialog::ShowTableMenu(const QPoint& at)
{
    // The position is in the viewport's coordinates, which both rowAt and the mapping to the
    // screen below expect. Below the last row, rowAt gives -1 and the details item is disabled.
    const int row = m_table->rowAt(at.y());
    QMenu menu(this);
    QAction* details = menu.addAction(tr("Vis &detaljer..."));
    details->setEnabled(row >= 0);
    QAction* copy = menu.addAction(tr("&Kopier"));
    // exec returns null when the menu is dismissed, which matches neither action.
    const QAction* chosen = menu.exec(m_table->viewport()->mapToGlobal(at));
    if (chosen == details) {
        ShowDetails(row);
    } else if (chosen == copy) {
        CopySelection();
    }
}

QString HistoryDialog::SelectedLines() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows()) {
        if (!m_table->isRowHidden(index.row())) {
            rows << index.row();
        }
    }
    // The selection model does not promise table order: rows picked as 7, 2, 4 are copied as 2, 4,
    // 7.
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows) {
        text += m_lines.value(row) + u'\n';
    }
    return text;
}

void HistoryDialog::CopySelection() const
{
    const QString text = SelectedLines();
    // With nothing to copy, the clipboard keeps what it held.
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

void HistoryDialog::OpenFolder()
{
    const QUrl url = QUrl::fromLocalFile(m_folder);
    // An installed opener replaces the desktop service entirely; the service is not tried when the
    // opener returns false. Either way, false leads to the message below.
    const bool opened = g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        Tell(tr("Mappen %1 kunne ikke åpnes.").arg(QDir::toNativeSeparators(m_folder)));
    }
}

bool HistoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride ahead of the key press, to ask whether the focused widget wants
    // the key for itself. Both are needed here, and everything else goes on to the base class.
    if (watched != m_table ||
        (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    // The table would copy only its current cell: the whole selected lines go.
    if (key->matches(QKeySequence::Copy)) {
        // The two events belong to one keystroke; copying on the press alone keeps it from
        // happening twice.
        if (press) {
            CopySelection();
        }
        // Accepting the override claims the keys, so they arrive as a press instead of setting off
        // a shortcut. For the press, returning true keeps the table's own copy from running
        // afterwards and replacing the lines on the clipboard.
        event->accept();
        return press;
    }
    // Enter on a run shows its details, as a double-click does.
    if (press && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        key->modifiers() == Qt::NoModifier && m_table->currentRow() >= 0) {
        ShowDetails(m_table->currentRow());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace parcelock
