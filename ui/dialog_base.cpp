#include "ui/dialog_base.h"

#include "data_exchange.h"

#include <QShowEvent>
#include <QVariant>

namespace parcelock {
namespace {

// The dynamic property that holds a control's number.
constexpr char kControlIdProperty[] = "controlId";

} // namespace

DialogBase::DialogBase(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

QWidget* DialogBase::GetDlgItem(int id) const
{
    // Direct children only: a control's own parts may carry numbers of their own.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant number = child->property(kControlIdProperty);
        if (number.isValid() && number.toInt() == id)
            return child;
    }
    return nullptr;
}

bool DialogBase::UpdateData(bool saveAndValidate)
{
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.failed();
}

void DialogBase::SetControlId(QWidget* control, int id, const QString& name)
{
    control->setObjectName(name);
    if (id >= 0)
        control->setProperty(kControlIdProperty, id);
}

void DialogBase::DoDataExchange(DataExchange&) {}

bool DialogBase::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void DialogBase::showEvent(QShowEvent* event)
{
    if (!m_initialized && !event->spontaneous()) {
        m_initialized = true;
        if (OnInitDialog()) {
            for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this) &&
                    w->window() == this) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
        }
    }
    QDialog::showEvent(event);
}

} // namespace parcelock
