#include "main_window_layout.h"

#include "res/images.h"
#include "ui/main_window.h"
#include "dialog_units.h"
#include "log_list.h"
#include "main_window_controls.h"
#include "recipient_line.h"
#include "typing_limit.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace parcelock {
namespace {

QString TextOf(const ControlSpec& row)
{
    return row.text != nullptr ? QString::fromUtf8(row.text) : QString();
}

QWidget* CreateLabel(const ControlSpec& row, QWidget* parent)
{
    auto* label = new QLabel(TextOf(row), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    return label;
}

QWidget* CreatePathField(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    combo->setCompleter(nullptr); // no completion while typing
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    combo->setMaxVisibleItems(MainWindow::kMaxRecentPaths);
    LimitTyping(combo->lineEdit(), MainWindow::kMaxPathBytes);
    return combo;
}

QWidget* CreateButton(const ControlSpec& row, QWidget* parent)
{
    auto* button = new QPushButton(TextOf(row), parent);
    if (row.pictureId != 0) {
        button->setIcon(LoadIconResource(row.pictureId)); // the same picture under the mouse
        button->setIconSize(QSize(row.iconPixels, row.iconPixels));
    }
    button->setFlat(false);
    return button;
}

QWidget* CreateProgress(QWidget* parent)
{
    auto* progress = new QProgressBar(parent);
    progress->setRange(0, 1000);
    progress->setTextVisible(true);
    progress->hide();
    return progress;
}

QWidget* CreateDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    return divider;
}

QWidget* CreateOfKind(const ControlSpec& row, QWidget* parent)
{
    switch (row.kind) {
    case ControlKind::Label:
        return CreateLabel(row, parent);
    case ControlKind::PathField:
        return CreatePathField(parent);
    case ControlKind::Button:
        return CreateButton(row, parent);
    case ControlKind::LogList:
        return new LogList(parent);
    case ControlKind::Progress:
        return CreateProgress(parent);
    case ControlKind::RecipientLine:
        return new RecipientLine(parent);
    case ControlKind::Divider:
        return CreateDivider(parent);
    case ControlKind::Picture:
        return new QLabel(parent);
    }
    return new QWidget(parent);
}

} // namespace

QWidget* CreateMainWindowControl(const ControlSpec& row, const DialogUnits& du, QWidget* window)
{
    QWidget* control = CreateOfKind(row, window);
    const QRect place = du.ToPixels(row.x, row.y, row.width, row.height);
    if (row.kind == ControlKind::PathField) {
        // Closed, the field is as high as its font needs.
        control->setGeometry(place.x(), place.y(), place.width(), control->sizeHint().height());
        return control;
    }
    control->setGeometry(place);
    if (row.kind == ControlKind::Picture)
        static_cast<QLabel*>(control)->setPixmap(LoadBitmapResource(row.pictureId, place.size()));
    return control;
}

} // namespace parcelock
