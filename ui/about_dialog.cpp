#include "about_dialog.h"

#include "res/images.h"
#include "dialog_units.h"
#include "first_focus.h"
#include "resource_text.h"

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <utility>

namespace parcelock {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

QLabel* CreateText(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // an ampersand shows as it is
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A picture control takes the size of its picture.
QLabel* CreatePicture(unsigned bitmapId, QPoint position, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QPixmap picture = LoadBitmapResource(bitmapId);
    label->setPixmap(picture);
    label->setGeometry(QRect(position, picture.size()));
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent, QString cipherLine, QString keyTransportLine)
    : QDialog(parent, kWindowFlags), m_cipherLine(std::move(cipherLine)),
      m_keyTransportLine(std::move(keyTransportLine))
{
    const DialogUnits du(font());
    setFixedSize(du.ToPixels(319, 143));

    CreatePicture(IDB_PROGRAM, {du.ToPixelsX(13), du.ToPixelsY(13)}, this);

    m_labelNameVersion = CreateText(this);
    m_labelNameVersion->setObjectName(QStringLiteral("nameVersionLabel"));
    m_labelNameVersion->setGeometry(du.ToPixels(70, 13, 175, 16));

    m_labelCopyright = CreateText(this);
    m_labelCopyright->setObjectName(QStringLiteral("copyrightLabel"));
    m_labelCopyright->setGeometry(du.ToPixels(71, 46, 175, 8));

    // The key that opens the box, for a window menu that cannot hold the item.
    QLabel* key = CreateText(this);
    key->setText(LoadString(IDS_ABOUT_F1));
    key->setGeometry(du.ToPixels(71, 60, 175, 8));

    m_labelCipher = CreateText(this);
    m_labelCipher->setObjectName(QStringLiteral("cipherLabel"));
    m_labelCipher->setGeometry(du.ToPixels(71, 74, 175, 8));

    m_labelKeyTransport = CreateText(this);
    m_labelKeyTransport->setObjectName(QStringLiteral("keyTransportLabel"));
    m_labelKeyTransport->setGeometry(du.ToPixels(71, 84, 175, 8));

    CreatePicture(IDB_BANNER, {du.ToPixelsX(70), du.ToPixelsY(97)}, this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(du.ToPixels(262, 7, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centring over the owner happens when the box is shown: the dialog places
    // a window with a parent in the middle of it.
    if (!event->spontaneous()) {
        setWindowTitle(ApplicationTitle());
        m_labelNameVersion->setText(QStringLiteral("Parcelock 2025\nVersion 2.97"));
        m_labelCopyright->setText(QStringLiteral("Copyright © 2025 Parcelock"));
        m_labelCipher->setText(m_cipherLine);
        m_labelKeyTransport->setText(m_keyTransportLine);
        FocusFirstTabStop(this);
    }
    QDialog::showEvent(event);
}

} // namespace parcelock
