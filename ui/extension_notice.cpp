#include "extension_notice.h"

#include "settings/profile.h"
#include "res/images.h"
#include "data_exchange.h"
#include "dialog_units.h"
#include "settings/settings_keys.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace parcelock {
namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;
constexpr int kIconPixels = 32;

} // namespace

ExtensionNotice::ExtensionNotice(Profile& profile, QWidget* parent)
    : DialogBase(parent, kWindowFlags), m_profile(profile)
{
    m_bDontShowAgain =
        m_profile.GetProfileInt(kSettingsSection, kKeyDontShowAddExtension, 0) != 0 ? 1 : 0;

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
    SetControlId(m_checkDontShowAgain, IDC_DONT_SHOW_AGAIN, QStringLiteral("dontShowAgainBox"));
    m_checkDontShowAgain->setGeometry(du.ToPixels(16, 42, 153, 10));

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(m_btnOk, IDC_OK, QStringLiteral("okButton"));
    m_btnOk->setGeometry(du.ToPixels(74, 61, 50, 14));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &ExtensionNotice::OnOK);
}

void ExtensionNotice::DoDataExchange(DataExchange& dx)
{
    DialogBase::DoDataExchange(dx);
    dx.Check(m_checkDontShowAgain, m_bDontShowAgain);
}

bool ExtensionNotice::OnInitDialog()
{
    DialogBase::OnInitDialog();
    // The style draws a focus frame only once the keyboard has moved the focus in
    // this window, which an opening focus is not. The notice opens from the
    // keyboard and waits for it, so its check box shows the focus from the start.
    setAttribute(Qt::WA_KeyboardFocusChange);
    return true;
}

void ExtensionNotice::OnOK()
{
    if (!UpdateData(true))
        return;
    m_profile.WriteProfileInt(kSettingsSection, kKeyDontShowAddExtension, m_bDontShowAgain);
    accept();
}

} // namespace parcelock
