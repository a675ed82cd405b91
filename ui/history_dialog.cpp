#include "history_dialog.h"

#include "history/history_file.h"
#include "history/run_record.h"
#include "resource_text.h"
#include "screen_fit.h"
#include "ui/ui_seam.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace parcelock {
namespace {

FolderOpener g_opener;

// The table's headers, one per column of the history file, in its order.
const QStringList& ColumnHeaders()
{
    static const QStringList headers{
        QStringLiteral("Tid"),           QStringLiteral("Resultat"),
        QStringLiteral("Program"),       QStringLiteral("Kilde"),
        QStringLiteral("Mål"),           QStringLiteral("Størrelse (byte)"),
        QStringLiteral("Mottaker"),      QStringLiteral("Serienummer"),
        QStringLiteral("SHA-256"),       QStringLiteral("Melding"),
        QStringLiteral("Fingeravtrykk"),
    };
    return headers;
}

QTableWidgetItem* Cell(const std::string& value, int column)
{
    auto* item = new QTableWidgetItem(QString::fromStdString(value));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (static_cast<std::size_t>(column) == history_column::kSize)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

FolderOpener InstallFolderOpener(FolderOpener opener)
{
    return std::exchange(g_opener, std::move(opener));
}

QString HistoryMenuText()
{
    return QStringLiteral("Vis &historikk...\t") +
           HistoryShortcut().toString(QKeySequence::NativeText);
}

QKeySequence HistoryShortcut()
{
    return QKeySequence(Qt::CTRL | Qt::Key_H);
}

HistoryDialog::HistoryDialog(QString folder, QWidget* parent)
    : QDialog(parent), m_folder(std::move(folder))
{
    setWindowTitle(QStringLiteral("Historikk – ") + ApplicationTitle());
    CreateControls();
    Fill();
    resize(900, 420);
    KeepOnScreen(this);
}

void HistoryDialog::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    m_table = new QTableWidget(0, static_cast<int>(ColumnHeaders().size()), this);
    m_table->setHorizontalHeaderLabels(ColumnHeaders());
    m_table->setAccessibleName(QStringLiteral("Historikk"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->installEventFilter(this);
    layout->addWidget(m_table, 1);
    m_summary->setBuddy(m_table);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Kopier"), QDialogButtonBox::ActionRole);
    QPushButton* open =
        buttons->addButton(QStringLiteral("Åpne &mappen"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setText(QStringLiteral("&Lukk"));
    copy->setAutoDefault(false);
    open->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, &HistoryDialog::CopySelection);
    connect(open, &QPushButton::clicked, this, &HistoryDialog::OpenFolder);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void HistoryDialog::Fill()
{
    const std::vector<std::string> lines =
        ReadLatestHistoryLines(QFile::encodeName(m_folder).toStdString(), kMaxRows);
    m_table->setRowCount(static_cast<int>(lines.size()));
    const int columns = m_table->columnCount();
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const std::string& line = lines[static_cast<std::size_t>(row)];
        m_lines << QString::fromStdString(line);
        const std::vector<std::string> fields = SplitHistoryLine(line);
        for (int column = 0; column < columns && column < static_cast<int>(fields.size());
             ++column) {
            m_table->setItem(row, column, Cell(fields[static_cast<std::size_t>(column)], column));
        }
    }
    m_table->resizeColumnsToContents();
    const QString file = QDir::toNativeSeparators(m_folder + u'/' + kHistoryFileName);
    m_summary->setText(lines.empty()
                           ? QStringLiteral("Ingen kjøringer er registrert i %1.").arg(file)
                           : QStringLiteral("Kjøringer: %1, de nyeste først. Fil: %2")
                                 .arg(static_cast<qulonglong>(lines.size()))
                                 .arg(file));
    if (!lines.empty())
        m_table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
}

QString HistoryDialog::SelectedLines() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows)
        text += m_lines.value(row) + u'\n';
    return text;
}

void HistoryDialog::CopySelection()
{
    const QString text = SelectedLines();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void HistoryDialog::OpenFolder()
{
    const QUrl url = QUrl::fromLocalFile(m_folder);
    const bool opened = g_opener ? g_opener(url) : QDesktopServices::openUrl(url);
    if (!opened) {
        Tell(QStringLiteral("Mappen %1 kunne ikke åpnes.").arg(QDir::toNativeSeparators(m_folder)));
    }
}

bool HistoryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The table would copy only its current cell: the whole selected lines go.
    if (watched == m_table &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy)) {
            if (event->type() == QEvent::KeyPress)
                CopySelection();
            event->accept();
            return event->type() == QEvent::KeyPress;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace parcelock
