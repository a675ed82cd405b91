#pragma once
// One line naming the recipient a run would use, shortened in the middle to fit,
// with a button beside it. A click on either asks for another certificate.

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
};

} // namespace parcelock
