#pragma once
// Moves values between a dialog's controls and its members, in one direction per
// pass, and refuses invalid values. After the first refusal the pass does nothing
// more.

#include <QString>

class QAbstractButton;
class QComboBox;
class QWidget;

namespace parcelock {

class DataExchange {
public:
    // true: controls to members, with checks; false: members to controls.
    explicit DataExchange(bool saveAndValidate) : m_saveAndValidate(saveAndValidate) {}

    bool saveAndValidate() const { return m_saveAndValidate; }
    bool failed() const { return m_failed; }

    // The text of an editable combo box's edit field.
    void ComboText(QComboBox* combo, QString& value);
    // A check box as 0 (clear) or 1 (ticked).
    void Check(QAbstractButton* box, int& value);
    // Refuses a value longer than maxBytes in UTF-8, the value of the control
    // exchanged last: says so with the limit, puts the focus into that control
    // and selects its text.
    void MaxUtf8Bytes(const QString& value, int maxBytes);

private:
    bool m_saveAndValidate;
    bool m_failed = false;
    QWidget* m_lastControl = nullptr;
};

} // namespace parcelock
