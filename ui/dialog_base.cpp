/*
 * Sets a dialog up once, on its first show, and moves its values through the DoDataExchange a
 * subclass overrides, in the direction given to UpdateData.
 */
#include "ui/dialog_base.h"

#include "data_exchange.h"

#include <QShowEvent>

namespace parcelock {

DialogBase::DialogBase(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

QWidget* DialogBase::GetDlgItem(int id) const
{
    // Direct children only: a control's own parts may carry numbers of their own.
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool DialogBase::UpdateData(bool saveAndValidate)
{
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.failed();
}

void DialogBase::SetControlId(QWidget* control, int id)
{
    control->setObjectName(QString::number(id));
}

void DialogBase::DoDataExchange(DataExchange&) {}

bool DialogBase::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void DialogBase::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // must not refill the controls.
    if (!m_initialized && !event->spontaneous()) {
        m_initialized = true;
        // An override that returns false keeps the focus it has set itself.
        if (OnInitDialog()) {
            // The focus chain is a ring: coming back to the dialog means no control qualified.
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
