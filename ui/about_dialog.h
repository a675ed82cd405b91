#pragma once
// The About box: the program's picture, name, version and copyright notice.

#include <QDialog>

#include <QString>

class QLabel;
class QShowEvent;

namespace parcelock {

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    // Opens centred over `parent`, the main window. `cipherLine` names the
    // content cipher the window encrypts with, `keyTransportLine` how the
    // content key is sent.
    explicit AboutDialog(QWidget* parent = nullptr, QString cipherLine = {},
                         QString keyTransportLine = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_labelNameVersion = nullptr;
    QLabel* m_labelCopyright = nullptr;
    QLabel* m_labelCipher = nullptr;
    QLabel* m_labelKeyTransport = nullptr;
    QString m_cipherLine;
    QString m_keyTransportLine;
};

} // namespace parcelock
