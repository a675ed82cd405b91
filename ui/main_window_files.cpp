// Files that reach the main window from outside: dropped on it, or named on the
// command line.

#include "ui/main_window.h"

#include "run_controller.h"
#include "target_name.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace parcelock {
namespace {

// The one local file of a drag, or empty: folders, several files and remote
// places are refused.
QString DraggedFile(const QDropEvent& event)
{
    const QMimeData* data = event.mimeData();
    if (data == nullptr || !data->hasUrls()) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) {
        return {};
    }
    const QFileInfo file(urls.front().toLocalFile());
    return file.exists() && !file.isDir() ? file.absoluteFilePath() : QString();
}

// The window only takes the file's name: it never asks the source to move it.
bool ChooseDropAction(QDropEvent& event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event.possibleActions() & action) {
            event.setDropAction(action);
            return true;
        }
    }
    return false;
}

} // namespace

void MainWindow::AcceptFileDrops()
{
    setAcceptDrops(true);
    // The fields take dragged text themselves; a dragged file is the window's.
    for (QComboBox* combo : {m_sourceField, m_targetField}) {
        combo->lineEdit()->installEventFilter(this);
    }
}

QComboBox* MainWindow::DropField(QWidget* over) const
{
    if (IsRunning()) {
        return nullptr;
    }
    for (QWidget* w = over; w != nullptr && w != this; w = w->parentWidget()) {
        if (w == m_targetField) {
            return m_targetField;
        }
    }
    return m_sourceField;
}

void MainWindow::AnswerFileDrag(QDropEvent& event, QWidget* over) const
{
    if (DropField(over) != nullptr && !DraggedFile(event).isEmpty() && ChooseDropAction(event)) {
        event.accept();
    } else {
        event.ignore();
    }
}

void MainWindow::DropFile(QDropEvent& event, QWidget* over)
{
    QComboBox* field = DropField(over);
    const QString path = DraggedFile(event);
    if (field == nullptr || path.isEmpty() || !ChooseDropAction(event)) {
        event.ignore();
        return;
    }
    event.accept();
    PromoteRecentPath(field, path);
    if (field == m_sourceField) {
        FollowSource();
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    AnswerFileDrag(*event, childAt(event->position().toPoint()));
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    AnswerFileDrag(*event, childAt(event->position().toPoint()));
}

void MainWindow::dropEvent(QDropEvent* event)
{
    DropFile(*event, childAt(event->position().toPoint()));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    const QEvent::Type type = event->type();
    if (field != nullptr &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
            if (type == QEvent::Drop) {
                DropFile(*drag, field);
            } else {
                AnswerFileDrag(*drag, field);
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MainWindow::OpenWithSource(const QString& path)
{
    // A relative name is taken from the folder the program was started in.
    const QDir start(m_run->StartDirectory());
    m_openWith = path.isEmpty() ? QString() : QDir::cleanPath(start.absoluteFilePath(path));
}

void MainWindow::ApplyOpenWith()
{
    if (m_openWith.isEmpty()) {
        return;
    }
    // The target is proposed as for any new source, without the notice: the
    // user has not typed a name that needed changing.
    m_sourceField->setEditText(m_openWith);
    m_targetField->setEditText(ProposedTarget(m_openWith));
}

} // namespace parcelock
