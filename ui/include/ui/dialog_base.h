#pragma once
// What the three dialogs share: controls found by number, the data exchange, and
// one initialisation step when the window is first shown.

#include <QDialog>

class QShowEvent;

namespace parcelock {

class DataExchange;

class DialogBase : public QDialog {
    Q_OBJECT

public:
    explicit DialogBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The control with number `id` (its object name), or nullptr.
    QWidget* GetDlgItem(int id) const;

    // true: controls to members, with checks; false: members to controls.
    // false when a check refused a value (it has told the user).
    bool UpdateData(bool saveAndValidate = true);

protected:
    // Gives a control its number.
    static void SetControlId(QWidget* control, int id);

    virtual void DoDataExchange(DataExchange& dx);
    // Runs once, before the window first becomes visible. The base fills the
    // controls from the members. true: the first control with a tab stop gets the
    // focus.
    virtual bool OnInitDialog();

    void showEvent(QShowEvent* event) override;

private:
    bool m_initialized = false;
};

} // namespace parcelock
