#pragma once
// The extension notice: tells the user that the target got the extension
// ".encrypt", with a box to switch the notice off for good.

#include <QDialog>

class QCheckBox;
class QShowEvent;
class QPushButton;

namespace parcelock {

class Profile;

class ExtensionNotice : public QDialog {
    Q_OBJECT

public:
    // Ticks its box when the settings switch the notice off.
    explicit ExtensionNotice(Profile& profile, QWidget* parent = nullptr);

    // OK and Enter: stores the check box in the settings and closes. Esc and the close box close without writing.
    virtual void OnOK();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Profile& m_profile;
    QCheckBox* m_checkDontShowAgain = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace parcelock
