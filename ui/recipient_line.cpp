#include "recipient_line.h"

#include "recipient_fit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace parcelock {
namespace {

// The line never asks for more than this many average characters.
constexpr int kLeastCapCharacters = 48;

} // namespace

RecipientLine::RecipientLine(QWidget* parent) : QWidget(parent)
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setCursor(Qt::PointingHandCursor);
    // The label is fitted by hand: its own size hint must not widen the line.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setMinimumWidth(1);
    m_label->setWordWrap(false);
    m_label->installEventFilter(this);

    m_chooseButton = new QPushButton(tr("Velg &mottaker..."), this);
    connect(m_chooseButton, &QPushButton::clicked, this, &RecipientLine::chooseRequested);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_label, 1);
    row->addWidget(m_chooseButton, 0);
}

QColor RecipientLine::WarningColor()
{
    return QColor(Qt::darkRed);
}

void RecipientLine::SetText(const QString& text, const QString& toolTip, bool warning)
{
    m_text = text;
    m_warning = warning;
    m_label->setToolTip(toolTip);
    m_chooseButton->setToolTip(toolTip);
    // A screen reader reads the whole line, not the part that fits.
    m_label->setAccessibleName(text);
    m_label->setAccessibleDescription(toolTip);
    QPalette palette; // roles left unset follow the window
    if (warning) {
        palette.setColor(QPalette::WindowText, WarningColor());
    }
    m_label->setPalette(palette);
    // Room for "Til:", the name's first word and the dates, within reason.
    m_label->setMinimumWidth(
        LeastRecipientWidth(text, m_label->fontMetrics(), kLeastCapCharacters));
    ShowFitted();
}

void RecipientLine::SetChoosable(bool choosable)
{
    m_choosable = choosable;
    m_chooseButton->setEnabled(choosable);
    m_label->setCursor(choosable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString RecipientLine::ShownText() const
{
    return m_label->text();
}

void RecipientLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ShowFitted();
}

bool RecipientLine::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label) {
        if (event->type() == QEvent::Resize) {
            ShowFitted();
        }
        if (event->type() == QEvent::MouseButtonRelease && m_choosable &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
            m_label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            emit chooseRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecipientLine::ShowFitted()
{
    m_label->setText(
        FitRecipientText(m_text, m_label->fontMetrics(), m_label->contentsRect().width()));
}

} // namespace parcelock
