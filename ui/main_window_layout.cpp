/*
 * Builds the main window's widgets from table rows and later arranges them, in two separate
 * passes. CreateMainWindowControl turns one row into an unnamed child of the window, and
 * LayOutMainWindow then finds those children by object name and puts them into nested layouts.
 * Between the two passes the caller has to give each widget its row's name, or the lookup comes
 * back empty. LogTabStopPixels stands apart from both and only measures a font.
 */
#include "main_window_layout.h"

#include "res/images.h"
#include "ui/main_window.h"
#include "log_list.h"
#include "main_window_controls.h"
#include "recipient_line.h"
#include "typing_limit.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace parcelock {
namespace {

// Characters a path field shows at the least; it grows with the window.
constexpr int kFieldLeastCharacters = 24;
// Lines the log shows at the least.
constexpr int kLogLeastLines = 3;

QString TextOf(const ControlSpec& row)
{
    return ControlText(row.text);
}

QWidget* CreateLabel(const ControlSpec& row, QWidget* parent)
{
    auto* label = new QLabel(TextOf(row), parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

QWidget* CreatePathField(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // This comes first because it creates the line edit: before it, setCompleter has nothing to
    // act on and lineEdit() returns null for LimitTyping.
    combo->setEditable(true);
    combo->setCompleter(nullptr); // no completion while typing
    // Pressing Enter would otherwise add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setDuplicatesEnabled(true);
    combo->setMaxVisibleItems(MainWindow::kMaxRecentPaths);
    // A long recent path must not widen the window: the field shows what fits.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With the policy above, the width hint comes from this count and not from the items.
    combo->setMinimumContentsLength(kFieldLeastCharacters);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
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

QWidget* CreateLogList(QWidget* parent)
{
    auto* list = new LogList(parent);
    // Room for the least lines, the frame above and below them, and a horizontal scroll bar, so
    // that the bar does not cover the last line. With a line spacing of 16, a frame of 1 and a bar
    // of 14 that is 48 + 2 + 14 = 64 pixels.
    list->setMinimumHeight(list->fontMetrics().lineSpacing() * kLogLeastLines +
                           2 * list->frameWidth() +
                           list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return list;
}

QWidget* CreateProgress(QWidget* parent)
{
    auto* progress = new QProgressBar(parent);
    // Steps of a tenth of a percent: a value of 250 shows as 25%.
    progress->setRange(0, 1000);
    progress->setTextVisible(true);
    // Its row keeps its height whether or not a run shows it.
    QSizePolicy policy = progress->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    progress->setSizePolicy(policy);
    // A child hidden explicitly stays hidden when its window is shown, so the bar appears only
    // once SetRunning makes it visible.
    progress->hide();
    return progress;
}

QWidget* CreateDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    return divider;
}

QWidget* CreatePicture(const ControlSpec& row, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    const QPixmap pixmap = LoadBitmapResource(row.pictureId);
    picture->setPixmap(pixmap);
    // The size is pinned so that the layout can neither stretch nor squeeze the picture's place.
    picture->setFixedSize(pixmap.size());
    return picture;
}

// Searches the window's direct children only, which works before and after layout because a nested
// layout is not a parent widget. The name has to match the widget's object name exactly, case
// included; a miss stops a debug build at the assertion.
QWidget* Named(const QWidget* window, const char* name)
{
    auto* control = window->findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(control != nullptr);
    return control;
}

// Source and target with their browse buttons, the log, and "Lagre logg..."
// with the run's progress beside it.
QGridLayout* FieldsAndLog(const QWidget* window)
{
    // Made without a parent: it gets its owner when LayOutMainWindow adds it to the row above it.
    auto* grid = new QGridLayout;
    grid->addWidget(Named(window, "sourceLabel"), 0, 0, 1, 2);
    grid->addWidget(Named(window, "sourceField"), 1, 0);
    grid->addWidget(Named(window, "browseSourceButton"), 1, 1);
    grid->addWidget(Named(window, "targetLabel"), 2, 0, 1, 2);
    grid->addWidget(Named(window, "targetField"), 3, 0);
    grid->addWidget(Named(window, "browseTargetButton"), 3, 1);
    // A little air between the fields and the log.
    grid->setRowMinimumHeight(4, window->fontMetrics().height() / 2);
    grid->addWidget(Named(window, "logLabel"), 5, 0, 1, 2);
    grid->addWidget(Named(window, "logList"), 6, 0, 1, 2);
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(Named(window, "saveLogButton"));
    // The stretch gives the bar all the width that the button leaves.
    saveRow->addWidget(Named(window, "runProgress"), 1);
    grid->addLayout(saveRow, 7, 0, 1, 2);
    // Only the field column widens, so the browse buttons keep their width; likewise only the
    // log's row, below, grows in height.
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(6, 1);
    return grid;
}

// The run's buttons on top, the pictures below.
QVBoxLayout* RunColumn(const QWidget* window)
{
    auto* column = new QVBoxLayout;
    column->addWidget(Named(window, "runButton"));
    column->addWidget(Named(window, "exitButton"));
    // This stretch and the one after the emblem share the spare height equally, so the emblem
    // floats midway between the buttons and the logo while the last two pictures stay at the
    // bottom.
    column->addStretch(1);
    column->addWidget(Named(window, "emblemPicture"), 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->addWidget(Named(window, "logoPicture"), 0, Qt::AlignHCenter);
    column->addWidget(Named(window, "creditPicture"), 0, Qt::AlignHCenter);
    return column;
}

} // namespace

QWidget* CreateMainWindowControl(const ControlSpec& row, QWidget* window)
{
    // There is no default branch, so a compiler that checks enum switches can point out a kind
    // added without a case here.
    switch (row.kind) {
    case ControlKind::Label:
        return CreateLabel(row, window);
    case ControlKind::PathField:
        return CreatePathField(window);
    case ControlKind::Button:
        return CreateButton(row, window);
    case ControlKind::LogList:
        return CreateLogList(window);
    case ControlKind::Progress:
        return CreateProgress(window);
    case ControlKind::RecipientLine:
        return new RecipientLine(window);
    case ControlKind::Divider:
        return CreateDivider(window);
    case ControlKind::Picture:
        return CreatePicture(row, window);
    }
    // Reached only by a value outside the enum; the caller still gets a widget, not null.
    return new QWidget(window);
}

// Call it once, after all the controls have been created and named: a widget takes only one
// top-level layout. The root layout is installed on the window, and the nested layouts get their
// owner as they are added.
void LayOutMainWindow(QWidget* window)
{
    auto* top = new QHBoxLayout;
    top->addLayout(FieldsAndLog(window), 1);
    top->addWidget(Named(window, "divider"));
    top->addLayout(RunColumn(window), 0);
    auto* root = new QVBoxLayout(window);
    root->addLayout(top, 1);
    root->addWidget(Named(window, "recipientLine"));
}

int LogTabStopPixels(const QFont& font)
{
    // 100 pixels in whole average letters, counted in quarter letters.
    const QFontMetrics metrics(font);
    // Measures all 52 letters in one string, so dividing by 26 gives twice the average width.
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Adding one before halving rounds the average to the nearest pixel, and the floor of 1 keeps
    // the next division from dividing by zero. An alphabet of 364 pixels gives 14, then 15 / 2 =
    // 7.
    const int letter = std::max(1, (alphabet / 26 + 1) / 2);
    const int quarters = 100 / letter;
    // Back from quarter pixels to whole ones, with the 2 rounding to nearest. A letter of 7 gives
    // 14 quarters and (98 + 2) / 4 = 25; a letter of 6 gives 16 quarters and (96 + 2) / 4 = 24.
    return (quarters * letter + 2) / 4;
}

} // namespace parcelock
