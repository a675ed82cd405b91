#pragma once
// The recipient a run would use, with a button beside it; a click on either
// asks for another certificate. The text is shortened to fit as
// recipient_fit.h says, never hiding the recipient; notices stand on a second
// line. It stays in view during a run, when choosing is not offered.

#include <QWidget>

class QLabel;
class QPushButton;

namespace parcelock {

class RecipientLine : public QWidget {
    Q_OBJECT

public:
    explicit RecipientLine(QWidget* parent = nullptr);

    // `warning`: the text stands in the warning colour.
    void SetText(const QString& text, const QString& toolTip, bool warning);
    // Whether the button and a click on the text offer another certificate.
    void SetChoosable(bool choosable);

    QString Text() const { return m_text; }
    // The text as it stands in the line, shortened when it does not fit.
    QString ShownText() const;
    bool IsWarning() const { return m_warning; }
    QLabel* Label() const { return m_label; }
    QPushButton* ChooseButton() const { return m_chooseButton; }

    // A colour that reads on the window's background and says "look here".
    static QColor WarningColor();

signals:
    void chooseRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFitted();

    QLabel* m_label = nullptr;
    QPushButton* m_chooseButton = nullptr;
    QString m_text;
    bool m_warning = false;
    bool m_choosable = true;
};

} // namespace parcelock
