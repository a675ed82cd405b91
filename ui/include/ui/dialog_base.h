#pragma once
// What the dialogs share: controls with numbers and object names, the data
// exchange, and one initialisation step when the window is first shown.

#include <QDialog>

class QShowEvent;

namespace parcelock {

class DataExchange;

class DialogBase : public QDialog {
    Q_OBJECT

public:
    explicit DialogBase(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The control with number `id`, or nullptr. Code that knows the control
    // should hold it, or find it by object name.
    QWidget* GetDlgItem(int id) const;

    // true: controls to members, with checks; false: members to controls.
    // false when a check refused a value (it has told the user).
    bool UpdateData(bool saveAndValidate = true);

protected:
    // Gives a control its number (none when negative) and its object name.
    static void SetControlId(QWidget* control, int id, const QString& name);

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
