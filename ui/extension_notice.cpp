#include "extension_notice.h"

#include "settings/settings_store.h"
#include "res/images.h"
#include "first_focus.h"
#include "screen_fit.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace parcelock {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;
constexpr int kIconPixels = 32;
// The message wraps no narrower than this.
constexpr int kTextLeastCharacters = 36;

} // namespace

ExtensionNotice::ExtensionNotice(Profile& profile, QWidget* parent)
    : QDialog(parent, kWindowFlags), m_profile(profile)
{
    setWindowTitle(tr("Kryptert fil"));

    // A static icon takes the icon's own size.
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadIconResource(kIconInformation).pixmap(kIconPixels, kIconPixels));
    icon->setFixedSize(kIconPixels, kIconPixels);

    auto* text = new QLabel(tr("Målfilen vil lagres kryptert. Filen har derfor fått filendelsen "
                               "\"encrypt\"."),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setMinimumWidth(text->fontMetrics().averageCharWidth() * kTextLeastCharacters);

    m_checkDontShowAgain = new QCheckBox(tr("Ikke vis dette dialogvinduet i fremtiden."), this);
    m_checkDontShowAgain->setObjectName(QStringLiteral("dontShowAgainBox"));
    m_checkDontShowAgain->setChecked(SettingsStore(m_profile).Load().dontShowAddExtension);

    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &ExtensionNotice::OnOK);

    auto* message = new QHBoxLayout;
    message->addWidget(icon, 0, Qt::AlignTop);
    message->addWidget(text, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(message);
    column->addWidget(m_checkDontShowAgain);
    column->addWidget(m_okButton, 0, Qt::AlignHCenter);
    column->setSizeConstraint(QLayout::SetFixedSize);
    KeepOnScreen(this);
}

void ExtensionNotice::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        // The style draws a focus frame only once the keyboard has moved the focus
        // in this window, which an opening focus is not. The notice opens from the
        // keyboard and waits for it, so its check box shows the focus from the start.
        setAttribute(Qt::WA_KeyboardFocusChange);
        FocusFirstTabStop(this);
    }
    QDialog::showEvent(event);
}

void ExtensionNotice::OnOK()
{
    SettingsStore(m_profile).SaveDontShowAddExtension(m_checkDontShowAgain->isChecked());
    accept();
}

} // namespace parcelock
