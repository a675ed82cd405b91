/*
 * Words the administrator's refusals in Norwegian, each in a long form for a box and a short one
 * for a line. For the cipher and the key transport, both forms ask WhatIsRefused, so they name the
 * same reason for the same input. For the recipient, the caller passes in a refusal already
 * decided, and only its wording is chosen here. An empty string means that these functions have
 * nothing to say.
 */
#include "enforcement_text.h"

#include "base/printable.h"
#include "settings/content_cipher_setting.h"
#include "settings/key_transport_setting.h"

#include <QCoreApplication>
#include <QStringList>

#include <string>
#include <vector>

namespace parcelock {
namespace {

// Gives the free functions below a tr() of their own. "Enforcement" is the context their strings
// are looked up under, so a new name here would part them from their translations.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Enforcement)
};

enum class Refused { Nothing, Unreadable, Cipher, Transport };

// Gives only the first reason found. Problems come first, because limits that could not be read
// give no basis for judging the choices. When both cipher and transport are disallowed, the cipher
// is reported, and the transport shows up once the cipher has been changed.
Refused WhatIsRefused(const Enforcement& enforcement, ContentCipherKind cipher,
                      KeyTransport transport)
{
    // Both checks take a string argument; its content is not used, since the window words the
    // refusal from the returned reason.
    std::string ignored;
    if (!enforcement.problems.empty()) {
        return Refused::Unreadable;
    }
    if (!ContentCipherAllowed(enforcement, cipher, ignored)) {
        return Refused::Cipher;
    }
    // The transport is checked by its setting value, the cipher above by its enum value.
    if (!KeyTransportAllowed(enforcement, KeyTransportSettingValue(transport), ignored)) {
        return Refused::Transport;
    }
    return Refused::Nothing;
}

// An empty list gets a word of its own, so that the sentence "IT-avdelingen tillater: %2." still
// reads as a whole.
QString Listed(const QStringList& names)
{
    return names.isEmpty() ? Text::tr("ingen") : names.join(QStringLiteral(", "));
}

QString AllowedCiphers(const Enforcement& enforcement)
{
    QStringList names;
    // A list that is not set counts as empty and ends up as "ingen". value_or returns a vector by
    // value, and the range-for keeps it alive until the loop ends.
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
    // Each problem is escaped by itself before the join, so the line feeds put between the
    // problems stay real line breaks.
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
    return Text::tr("Fastsatt av IT");
}

QString FixedRecipientTip()
{
    return Text::tr("Mottakeren er fastsatt av IT-avdelingen og kan ikke endres her.");
}

QString ChoicesRefusedText(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport)
{
    // Names every reason and has no default, so a compiler can warn here when a reason is added to
    // Refused without a text.
    switch (WhatIsRefused(enforcement, cipher, transport)) {
    case Refused::Unreadable:
        return Text::tr("Innstillingene som IT-avdelingen har låst, kan ikke leses:\n%1\n"
                        "Ingen fil kan krypteres før IT-avdelingen har rettet dem. Kontakt "
                        "IT-avdelingen.")
            .arg(Problems(enforcement));
    case Refused::Cipher:
        // One arg call with two strings fills both markers in a single pass, so a "%2" inside the
        // first name would not be replaced by the second.
        return Text::tr("Krypteringsmetoden %1 er ikke tillatt på denne maskinen. "
                        "IT-avdelingen tillater: %2.\nIngenting ble kryptert. Kontakt "
                        "IT-avdelingen.")
            .arg(CipherName(cipher), AllowedCiphers(enforcement));
    case Refused::Transport:
        return Text::tr("Nøkkeloverføringen %1 er ikke tillatt på denne maskinen. "
                        "IT-avdelingen tillater: %2.\nIngenting ble kryptert. Kontakt "
                        "IT-avdelingen.")
            .arg(TransportName(transport), AllowedTransports(enforcement));
    case Refused::Nothing:
        break;
    }
    return {};
}

// Has no room for the allowed values or the list of problems, which only the box shows. The checks
// run anew at each call, so the line follows the arguments given and remembers nothing.
QString ChoicesRefusedLine(const Enforcement& enforcement, ContentCipherKind cipher,
                           KeyTransport transport)
{
    switch (WhatIsRefused(enforcement, cipher, transport)) {
    case Refused::Unreadable:
        return Text::tr("Innstillingene fra IT kan ikke leses");
    case Refused::Cipher:
        return Text::tr("Ikke tillatt av IT: krypteringsmetoden %1").arg(CipherName(cipher));
    case Refused::Transport:
        return Text::tr("Ikke tillatt av IT: nøkkeloverføringen %1").arg(TransportName(transport));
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
        // Chained arg calls fill the lowest marker first, so the key's length must come before the
        // minimum: 1024 and then 2048 read "1024 bit" and "minst 2048 bit". A minimum that is not
        // set is shown as 0.
        return Text::tr("Mottakerens RSA-nøkkel er for kort: %1 bit. IT-avdelingen krever "
                        "minst %2 bit.\nIngenting ble kryptert. Be mottakeren om et nytt "
                        "sertifikat med lengre nøkkel.")
            .arg(recipient.keyBits())
            .arg(setup.enforcement.minimumRsaBits.value_or(0));
    case session::RefusalKind::RecipientNotAllowed:
        // The refusal kind is the same in both cases; the certificate setting tells them apart.
        // Empty means that IT has chosen no recipient, otherwise the one at hand is not the one
        // chosen.
        return setup.certificateSetting.empty()
                   ? Text::tr("Mottakeren skal fastsettes av IT-avdelingen, men "
                              "IT-avdelingen har ikke valgt noen.\nIngenting ble kryptert. "
                              "Kontakt IT-avdelingen.")
                   : Text::tr("Bare mottakeren som IT-avdelingen har valgt, kan brukes."
                              "\nIngenting ble kryptert.");
    default:
        break;
    }
    return {};
}

// Must cover the same kinds as RecipientRefusedText and split them on the same setting, or the
// line and the box would give different reasons for one refusal.
QString RecipientRefusedLine(const session::Refusal& refusal, const session::ProgramSetup& setup,
                             const Recipient& recipient)
{
    switch (refusal.kind) {
    case session::RefusalKind::KeyTooShort:
        return Text::tr("For kort nøkkel (%1 bit, IT krever minst %2)")
            .arg(recipient.keyBits())
            .arg(setup.enforcement.minimumRsaBits.value_or(0));
    case session::RefusalKind::RecipientNotAllowed:
        return setup.certificateSetting.empty()
                   ? Text::tr("Ingen mottaker: IT-avdelingen har ikke valgt noen")
                   : Text::tr("Ikke tillatt av IT: bare IT-avdelingens mottaker kan brukes");
    default:
        break;
    }
    return {};
}

} // namespace parcelock
