#pragma once
// The extension notice: tells the user that the target got the extension
// ".encrypt", with a box to switch the notice off for good.

#include "ui/dialog_base.h"

class QCheckBox;
class QPushButton;

namespace parcelock {

class Profile;

class ExtensionNotice : public DialogBase {
    Q_OBJECT

public:
    enum ControlId : int {
        IDC_DONT_SHOW_AGAIN = 1062,
        IDC_OK = 1,
    };

    // Reads "DontShowAddExtension" into m_bDontShowAgain.
    explicit ExtensionNotice(Profile& profile, QWidget* parent = nullptr);

    // OK and Enter: stores the check box in "DontShowAddExtension" (0 or 1) and
    // closes. Esc and the close box close without writing.
    virtual void OnOK();

    int m_bDontShowAgain = 0;

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool OnInitDialog() override;

private:
    Profile& m_profile;
    QCheckBox* m_checkDontShowAgain = nullptr;
    QPushButton* m_btnOk = nullptr;
};

} // namespace parcelock
