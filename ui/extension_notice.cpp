#include "extension_notice.h"

#include "settings/profile.h"
#include "res/images.h"
#include "dialog_units.h"
#include "first_focus.h"
#include "settings/settings_keys.h"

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

} // namespace

ExtensionNotice::ExtensionNotice(Profile& profile, QWidget* parent)
    : QDialog(parent, kWindowFlags), m_profile(profile)
{
    const DialogUnits du(font());
    setWindowTitle(QStringLiteral("Kryptert fil"));
    setFixedSize(du.ToPixels(200, 82));

    // A static icon takes the icon's own size.
    auto* icon = new QLabel(this);
    icon->setPixmap(LoadIconResource(IDI_INFORMATION).pixmap(kIconPixels, kIconPixels));
    icon->setGeometry(du.ToPixelsX(7), du.ToPixelsY(7), kIconPixels, kIconPixels);

    auto* text =
        new QLabel(QStringLiteral("Målfilen vil lagres kryptert. Filen har derfor fått filendelsen "
                                  "\"encrypt\"."),
                   this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setWordWrap(true);
    text->setGeometry(du.ToPixels(45, 7, 114, 26));

    m_checkDontShowAgain =
        new QCheckBox(QStringLiteral("Ikke vis dette dialogvinduet i fremtiden."), this);
    m_checkDontShowAgain->setObjectName(QStringLiteral("dontShowAgainBox"));
    m_checkDontShowAgain->setChecked(
        m_profile.GetProfileInt(kSettingsSection, kKeyDontShowAddExtension, 0) != 0);
    m_checkDontShowAgain->setGeometry(du.ToPixels(16, 42, 153, 10));

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(du.ToPixels(74, 61, 50, 14));
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &ExtensionNotice::OnOK);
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
    m_profile.WriteProfileInt(kSettingsSection, kKeyDontShowAddExtension,
                              m_checkDontShowAgain->isChecked() ? 1 : 0);
    accept();
}

} // namespace parcelock
