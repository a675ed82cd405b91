#include "session/enforced_choices.h"

#include <utility>

#include "settings/key_transport_setting.h"
#include "settings/settings_store.h"

namespace parcelock::session {
namespace {

Refusal RefusalOf(RefusalKind kind, Status status, std::string text)
{
    return Refusal{kind, TargetCheck::Free, Result{status, std::move(text) + "\n"}};
}

} // namespace

std::optional<Refusal> ChoicesRefusal(const ProgramSetup& setup, const RunChoices& choices)
{
    const Enforcement& enforcement = setup.enforcement;
    if (!enforcement.problems.empty()) {
        std::string text;
        for (const std::string& problem : enforcement.problems) {
            text += "the administrator's enforcement cannot be read: " + problem + "\n";
        }
        text += "no run may go on until the administrator corrects it";
        return RefusalOf(RefusalKind::EnforcementUnreadable, Status::CertificateInvalid,
                         std::move(text));
    }
    std::string refusal;
    if (!ContentCipherAllowed(enforcement, choices.cipher, refusal) ||
        !KeyTransportAllowed(enforcement, KeyTransportSettingValue(choices.keyTransport),
                             refusal)) {
        return RefusalOf(RefusalKind::NotAllowed, Status::CipherUnavailable, std::move(refusal));
    }
    return std::nullopt;
}

std::string UserRecipientRefusedText(const Enforcement& enforcement, const std::string& what)
{
    return what + " is not allowed: " + OnlyAdministratorsRecipientText(enforcement.file);
}

std::optional<Refusal> RecipientSourceRefusal(const ProgramSetup& setup,
                                              const RecipientSource& source)
{
    if (setup.enforcement.allowUserRecipient) {
        return std::nullopt;
    }
    if (setup.certificateSetting.empty()) {
        return RefusalOf(RefusalKind::RecipientNotAllowed, Status::CertificateInvalid,
                         UserRecipientRefusedText(setup.enforcement, "a recipient of the user's") +
                             ", and the administrator's settings name none");
    }
    const bool administrators =
        source.certificatePath == setup.certificateSetting ||
        (!setup.archiveCertificate.empty() && source.certificatePath == setup.archiveCertificate);
    if (!administrators) {
        const std::string what =
            source.certificatePath.empty()
                ? std::string("a certificate found in ") + source.discoveryDirectory
                : "the certificate " + source.certificatePath;
        return RefusalOf(RefusalKind::RecipientNotAllowed, Status::CertificateInvalid,
                         UserRecipientRefusedText(setup.enforcement, what));
    }
    return std::nullopt;
}

std::optional<Refusal> RecipientKeyRefusal(const ProgramSetup& setup, const Recipient& recipient)
{
    std::string refusal;
    // The minimum is a modulus size: an elliptic-curve key is not measured by it.
    if (recipient.keyType() != KeyType::Rsa ||
        RsaKeySizeAllowed(setup.enforcement, recipient.keyBits(), refusal)) {
        return std::nullopt;
    }
    return RefusalOf(RefusalKind::KeyTooShort, Status::CertificateInvalid, std::move(refusal));
}

} // namespace parcelock::session
