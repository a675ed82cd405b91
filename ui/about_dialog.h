#pragma once
// The About box: the program's picture, name, version and copyright notice.

#include "ui/dialog_base.h"

#include <QString>

class QLabel;

namespace parcelock {

class AboutDialog : public DialogBase {
    Q_OBJECT

public:
    enum ControlId : int {
        IDC_NAME_VERSION = 1088,
        IDC_COPYRIGHT = 1089,
        IDC_CIPHER = 1090,
        IDC_OK = 1,
    };

    // Opens centred over `parent`, the main window. `cipherLine` names the
    // content cipher the window encrypts with.
    explicit AboutDialog(QWidget* parent = nullptr, QString cipherLine = {});

protected:
    bool OnInitDialog() override;

private:
    QLabel* m_labelNameVersion = nullptr;
    QLabel* m_labelCopyright = nullptr;
    QLabel* m_labelCipher = nullptr;
    QString m_strCipherLine;
};

} // namespace parcelock
