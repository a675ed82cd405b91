#include "about_dialog.h"

#include "res/images.h"
#include "first_focus.h"
#include "screen_fit.h"
#include "resource_text.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLayout>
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
QLabel* CreatePicture(unsigned bitmapId, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QPixmap picture = LoadBitmapResource(bitmapId);
    label->setPixmap(picture);
    label->setFixedSize(picture.size());
    return label;
}

} // namespace

AboutDialog::AboutDialog(QWidget* parent, QString cipherLine, QString keyTransportLine)
    : QDialog(parent, kWindowFlags), m_cipherLine(std::move(cipherLine)),
      m_keyTransportLine(std::move(keyTransportLine))
{
    // The program's picture, the texts with the banner under them, and OK.
    auto* pictureColumn = new QVBoxLayout;
    pictureColumn->addWidget(CreatePicture(kPictureProgram, this));
    pictureColumn->addStretch(1);

    auto* texts = new QVBoxLayout;
    m_labelNameVersion = CreateText(this);
    m_labelNameVersion->setObjectName(QStringLiteral("nameVersionLabel"));
    texts->addWidget(m_labelNameVersion);
    texts->addSpacing(fontMetrics().height());
    m_labelCopyright = CreateText(this);
    m_labelCopyright->setObjectName(QStringLiteral("copyrightLabel"));
    texts->addWidget(m_labelCopyright);
    // The key that opens the box, for a window menu that cannot hold the item.
    QLabel* key = CreateText(this);
    key->setText(tr("F1 åpner dette vinduet."));
    texts->addWidget(key);
    m_labelCipher = CreateText(this);
    m_labelCipher->setObjectName(QStringLiteral("cipherLabel"));
    texts->addWidget(m_labelCipher);
    m_labelKeyTransport = CreateText(this);
    m_labelKeyTransport->setObjectName(QStringLiteral("keyTransportLabel"));
    texts->addWidget(m_labelKeyTransport);
    texts->addSpacing(fontMetrics().height());
    texts->addWidget(CreatePicture(kPictureBanner, this));
    texts->addStretch(1);

    auto* ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &AboutDialog::accept);
    auto* buttonColumn = new QVBoxLayout;
    buttonColumn->addWidget(ok);
    buttonColumn->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->addLayout(pictureColumn);
    row->addLayout(texts, 1);
    row->addLayout(buttonColumn);
    // As large as its texts need, no larger; the texts are filled in on showing.
    row->setSizeConstraint(QLayout::SetFixedSize);
    KeepOnScreen(this);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    // Centring over the owner happens when the box is shown: the dialog places
    // a window with a parent in the middle of it.
    if (!event->spontaneous()) {
        setWindowTitle(ApplicationTitle());
        m_labelNameVersion->setText(tr("Parcelock 2025\nVersion 2.97"));
        m_labelCopyright->setText(tr("Copyright © 2025 Parcelock"));
        m_labelCipher->setText(m_cipherLine);
        m_labelKeyTransport->setText(m_keyTransportLine);
        // The texts set the box's size: centred over the owner at that size.
        layout()->activate();
        if (const QWidget* owner = parentWidget()) {
            // move() places the frame; the client area is what is centred.
            const QPoint centred = owner->geometry().center() - rect().center();
            move(pos() + (centred - geometry().topLeft()));
        }
        FocusFirstTabStop(this);
    }
    QDialog::showEvent(event);
}

} // namespace parcelock
