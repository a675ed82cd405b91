#include "enforcement_text.h"

#include "base/printable.h"
#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"

#include <QStringList>

#include <string>
#include <vector>

namespace parcelock {
namespace {

enum class Refused { Nothing, Unreadable, Cipher, Transport };

Refused WhatIsRefused(const Enforcement& enforcement, ContentCipherKind cipher,
                      KeyTransport transport)
{
    std::string ignored;
    if (!enforcement.problems.empty()) {
        return Refused::Unreadable;
    }
    if (!ContentCipherAllowed(enforcement, cipher, ignored)) {
        return Refused::Cipher;
    }
    if (!KeyTransportAllowed(enforcement, KeyTransportSettingValue(transport), ignored)) {
        return Refused::Transport;
    }
    return Refused::Nothing;
}

QString Listed(const QStringList& names)
{
    return names.isEmpty() ? QStringLiteral("ingen") : names.join(QStringLiteral(", "));
}

QString AllowedCiphers(const Enforcement& enforcement)
{
    QStringList names;
    for (const ContentCipherKind kind :
         enforcement.contentCiphers.value_or(std::vector<ContentCipherKind>{})) {
        names << QString::fromLatin1(ContentCipherSettingValue(kind));
    }
    return Listed(names);
}

QString AllowedTransports(const Enforcement& enforcement)
{
    QStringList names;
    for (const std::string& name : enforcement.keyTransports.value_or(std::vector<std::string>{})) {
        names << QString::fromStdString(name);
    }
    return Listed(names);
}

// The English lines that say which value could not be read, escaped for showing.
QString Problems(const Enforcement& enforcement)
{
    QStringList lines;
    for (const std::string& problem : enforcement.problems) {
        lines << QString::fromStdString(EscapeControlCharacters(problem));
    }
    return lines.join(u'\n');
}

QString CipherName(ContentCipherKind cipher)
{
    return QString::fromLatin1(ContentCipherSettingValue(cipher));
}

QString TransportName(KeyTransport transport)
{
    return QString::fromLatin1(KeyTransportSettingValue(transport));
}

} // namespace

QString FixedRecipientOrigin()
{
    return QStringLiteral("Fastsatt av IT");
}

QString FixedRecipientTip()
{
    return QStringLiteral("Mottakeren er fastsatt av IT-avdelingen og kan ikke endres her.");
}

QString ChoicesRefusedText(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport)
{
    switch (WhatIsRefused(enforcement, cipher, transport)) {
    case Refused::Unreadable:
        return QStringLiteral("Innstillingene som IT-avdelingen har låst, kan ikke leses:\n%1\n"
                              "Ingen fil kan krypteres før IT-avdelingen har rettet dem. Kontakt "
                              "IT-avdelingen.")
            .arg(Problems(enforcement));
    case Refused::Cipher:
        return QStringLiteral("Krypteringsmetoden %1 er ikke tillatt på denne maskinen. "
                              "IT-avdelingen tillater: %2.\nIngenting ble kryptert. Kontakt "
                              "IT-avdelingen.")
            .arg(CipherName(cipher), AllowedCiphers(enforcement));
    case Refused::Transport:
        return QStringLiteral("Nøkkeloverføringen %1 er ikke tillatt på denne maskinen. "
                              "IT-avdelingen tillater: %2.\nIngenting ble kryptert. Kontakt "
                              "IT-avdelingen.")
            .arg(TransportName(transport), AllowedTransports(enforcement));
    case Refused::Nothing:
        break;
    }
    return {};
}

QString ChoicesRefusedLine(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport)
{
    switch (WhatIsRefused(enforcement, cipher, transport)) {
    case Refused::Unreadable:
        return QStringLiteral("Innstillingene fra IT kan ikke leses");
    case Refused::Cipher:
        return QStringLiteral("Ikke tillatt av IT: krypteringsmetoden %1").arg(CipherName(cipher));
    case Refused::Transport:
        return QStringLiteral("Ikke tillatt av IT: nøkkeloverføringen %1")
            .arg(TransportName(transport));
    case Refused::Nothing:
        break;
    }
    return {};
}

QString RecipientRefusedText(const session::Refusal& refusal, const session::ProgramSetup& setup,
                             const Recipient& recipient)
{
    switch (refusal.kind) {
    case session::RefusalKind::KeyTooShort:
        return QStringLiteral("Mottakerens RSA-nøkkel er for kort: %1 bit. IT-avdelingen krever "
                              "minst %2 bit.\nIngenting ble kryptert. Be mottakeren om et nytt "
                              "sertifikat med lengre nøkkel.")
            .arg(recipient.keyBits)
            .arg(setup.enforcement.minimumRsaBits.value_or(0));
    case session::RefusalKind::RecipientNotAllowed:
        return setup.certificateSetting.empty()
                   ? QStringLiteral("Mottakeren skal fastsettes av IT-avdelingen, men "
                                    "IT-avdelingen har ikke valgt noen.\nIngenting ble kryptert. "
                                    "Kontakt IT-avdelingen.")
                   : QStringLiteral("Bare mottakeren som IT-avdelingen har valgt, kan brukes."
                                    "\nIngenting ble kryptert.");
    default:
        break;
    }
    return {};
}

QString RecipientRefusedLine(const session::Refusal& refusal, const session::ProgramSetup& setup,
                             const Recipient& recipient)
{
    switch (refusal.kind) {
    case session::RefusalKind::KeyTooShort:
        return QStringLiteral("For kort nøkkel for IT (%1 bit, minst %2)")
            .arg(recipient.keyBits)
            .arg(setup.enforcement.minimumRsaBits.value_or(0));
    case session::RefusalKind::RecipientNotAllowed:
        return setup.certificateSetting.empty()
                   ? QStringLiteral("Ingen mottaker: IT-avdelingen har ikke valgt noen")
                   : QStringLiteral("Ikke tillatt av IT: bare IT-avdelingens mottaker kan brukes");
    default:
        break;
    }
    return {};
}

} // namespace parcelock
