/*
 * Carries values between widgets and variables in the direction fixed at construction; the first
 * refused value turns the remaining calls of that pass into no-ops.
 */
#include "data_exchange.h"

#include "resource_text.h"
#include "typing_limit.h"
#include "ui/ui_seam.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace parcelock {

void DataExchange::ComboText(QComboBox* combo, QString& value)
{
    if (m_failed)
        return;
    // Remembered for MaxUtf8Bytes, which must therefore come straight after the exchange of the
    // value it checks.
    m_lastControl = combo;
    if (m_saveAndValidate)
        value = combo->currentText();
    else
        combo->setEditText(value);
}

void DataExchange::Check(QAbstractButton* box, int& value)
{
    if (m_failed)
        return;
    m_lastControl = box;
    if (m_saveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DataExchange::MaxUtf8Bytes(const QString& value, int maxBytes)
{
    // Bytes count, not characters: with a limit of 4, "ååå" takes 6 bytes and is refused.
    if (m_failed || !m_saveAndValidate || Utf8Length(value) <= maxBytes)
        return;
    Tell(LoadString(IDS_PATH_TOO_LONG).arg(maxBytes), QMessageBox::Warning);
    m_failed = true;
    if (m_lastControl == nullptr)
        return;
    m_lastControl->setFocus(Qt::OtherFocusReason);
    if (auto* combo = qobject_cast<QComboBox*>(m_lastControl); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

} // namespace parcelock
