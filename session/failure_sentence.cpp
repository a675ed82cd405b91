#include "session/failure_sentence.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

#include "session/text_noop.h"

namespace parcelock::session {
namespace {

struct Sentence {
    HelpSentence id;
    std::string_view text;
};

// In the order of HelpSentence, so that a sentence is found by its number.
constexpr Sentence kSentences[] = {
    {HelpSentence::Done, PARCELOCK_TEXT_NOOP("FailureHelp", "Filen er kryptert.")},
    {HelpSentence::Cancelled,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Krypteringen ble avbrutt. Målfilen er som den var.")},
    {HelpSentence::StartFolderUnreadable,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Startmappen kan ikke leses, så mottakerens sertifikat ble ikke funnet. "
                         "Velg sertifikatet med «Velg mottaker...».")},
    {HelpSentence::NoCertificateInStartFolder,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Det finnes ikke noe mottakersertifikat (.cer-fil) i startmappen. Velg "
                         "sertifikatet med «Velg mottaker...», eller legg det i startmappen.")},
    {HelpSentence::CertificateFileMissing,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatfilen som er valgt som mottaker, finnes ikke lenger. Velg "
                         "sertifikatet på nytt med «Velg mottaker...».")},
    {HelpSentence::SeveralCertificates,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Startmappen har flere .cer-filer, så det er uklart hvem som er "
                         "mottaker. Velg riktig sertifikat med «Velg mottaker...».")},
    {HelpSentence::CertificateUnreadable,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatfilen kan ikke leses, kanskje fordi du mangler tilgang til "
                         "den. Velg en fil du kan lese, med «Velg mottaker...».")},
    {HelpSentence::NotACertificate,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Filen som er valgt som mottaker, er ikke et sertifikat. Be mottakeren "
                         "om sertifikatet, og velg det med «Velg mottaker...».")},
    // RSA keys and the three elliptic curves are all usable: the help asks for either.
    {HelpSentence::CertificateNotRsa,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet har en nøkkeltype som ikke kan brukes her. Be mottakeren "
                         "om et krypteringssertifikat med RSA-nøkkel eller med nøkkel på "
                         "elliptisk kurve (P-256, P-384 eller P-521), og velg det med «Velg "
                         "mottaker...».")},
    {HelpSentence::CertificateCurveUnsupported,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet har en nøkkel på en elliptisk kurve som ikke kan brukes "
                         "her (bare P-256, P-384 og P-521). Be mottakeren om et annet "
                         "sertifikat, og velg det med «Velg mottaker...».")},
    {HelpSentence::CertificateNotForEncryption,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet er bare til signering og kan ikke brukes til å kryptere. "
                         "Be mottakeren om sertifikatet for kryptering, og velg det med «Velg "
                         "mottaker...».")},
    {HelpSentence::SourceNotFound,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Kildefilen finnes ikke. Kontroller navnet og mappen, "
                                        "eller velg filen på nytt.")},
    {HelpSentence::SourceUnreadable,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Kildefilen kan ikke leses. Kontroller at det er en "
                                        "vanlig fil, og at du har tilgang til den.")},
    {HelpSentence::SourceChanged,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Kildefilen ble endret mens den ble kryptert. Vent til "
                                        "den er ferdig skrevet, og prøv igjen.")},
    {HelpSentence::SameFile,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Kildefilen og målfilen er samme fil. Velg et annet "
                                        "navn på målfilen.")},
    {HelpSentence::TargetFolderMissing,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Mappen for målfilen finnes ikke. Opprett mappen, eller "
                                        "velg en annen målfil.")},
    {HelpSentence::TargetAccessDenied,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Du har ikke skrivetilgang til mappen for målfilen. "
                                        "Velg en annen mappe, eller be om tilgang.")},
    {HelpSentence::TargetNotRegular,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Målfilen er en mappe eller en spesialfil og kan ikke "
                                        "erstattes. Velg et annet navn på målfilen.")},
    {HelpSentence::TargetTaken,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "En annen fil fikk målfilens navn mens krypteringen pågikk, og den er "
                         "ikke endret. Kontroller den filen, og krypter på nytt.")},
    {HelpSentence::TargetChanged,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Målfilen ble byttet ut mens krypteringen pågikk, så den ble ikke "
                         "erstattet. Kontroller filen, og krypter på nytt.")},
    {HelpSentence::DiskFull,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Det er ikke nok ledig plass der målfilen skal lagres. Frigjør plass "
                         "eller velg en annen plassering; en eldre målfil er ikke endret.")},
    {HelpSentence::WriteFailed,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Målfilen kunne ikke skrives. Kontroller plasseringen, "
                                        "og prøv igjen.")},
    {HelpSentence::OutOfMemory,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Maskinen har for lite ledig minne. Lukk andre "
                                        "programmer, og prøv igjen.")},
    {HelpSentence::CipherUnavailable,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Krypteringsmetoden finnes ikke i denne utgaven av programmet. Gi "
                         "detaljene nedenfor til brukerstøtte.")},
    {HelpSentence::TargetNotReplaced,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Målfilen finnes allerede og ble ikke erstattet. Velg et "
                                        "annet navn, eller godta at den erstattes.")},
    {HelpSentence::RecipientNotAllowed,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet er ikke en mottaker som IT har godkjent for denne "
                         "maskinen. Spør IT hvilken mottaker som skal brukes.")},
    {HelpSentence::RecipientChangeDeclined,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Mottakerens sertifikat er byttet siden sist, og det nye ble ikke "
                         "godtatt. Sammenlign fingeravtrykket med det mottakeren har oppgitt.")},
    {HelpSentence::RecipientNotCompared,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet kunne ikke sammenlignes med det som ble brukt sist, og det "
                         "ble ikke godtatt. Sammenlign fingeravtrykket med det mottakeren har "
                         "oppgitt.")},
    {HelpSentence::DatesDeclined,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Sertifikatet er utløpt eller ikke gyldig ennå, og det ble ikke "
                         "godtatt. Be mottakeren om et nytt sertifikat.")},
    {HelpSentence::SettingsUnusable,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "En fil som kontrollen av mottakeren trenger, kan ikke brukes, så "
                         "ingenting ble kryptert. Kontakt IT.")},
    {HelpSentence::ChoiceRefused,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Krypteringsmetoden eller nøkkeloverføringen kan ikke brukes her. "
                         "Kontroller innstillingene, eller kontakt IT.")},
    {HelpSentence::KeyTooShort,
     PARCELOCK_TEXT_NOOP("FailureHelp", "Mottakerens nøkkel er kortere enn IT krever. Be "
                                        "mottakeren om et nytt sertifikat.")},
    {HelpSentence::Unexpected,
     PARCELOCK_TEXT_NOOP("FailureHelp",
                         "Krypteringen mislyktes av en uventet grunn. Prøv igjen, og gi "
                         "detaljene nedenfor til brukerstøtte hvis feilen kommer igjen.")},
};

constexpr bool InOrder()
{
    for (std::size_t i = 0; i < std::size(kSentences); ++i) {
        if (static_cast<std::size_t>(kSentences[i].id) != i) {
            return false;
        }
    }
    return std::size(kSentences) == static_cast<std::size_t>(HelpSentence::Unexpected) + 1;
}
static_assert(InOrder(), "one sentence for every HelpSentence, in its order");

struct Entry {
    Status status;
    HelpSentence sentence;
    bool offersChooser;
    // The sentence when the start folder was searched; the same when absent.
    HelpSentence fromStartFolder = sentence;
};

// Every status: a kind the clerk can act on has its own sentence, the rest share one.
constexpr Entry kHelp[] = {
    {Status::Ok, HelpSentence::Done, false},
    {Status::Cancelled, HelpSentence::Cancelled, false},
    {Status::StartFolderUnreadable, HelpSentence::StartFolderUnreadable, true},
    {Status::CertificateNotFound, HelpSentence::CertificateFileMissing, true,
     HelpSentence::NoCertificateInStartFolder},
    {Status::CertificateSeveral, HelpSentence::SeveralCertificates, true},
    {Status::CertificateUnreadable, HelpSentence::CertificateUnreadable, true},
    {Status::CertificateInvalid, HelpSentence::NotACertificate, true},
    {Status::CertificateNotRsa, HelpSentence::CertificateNotRsa, true},
    {Status::CertificateCurveUnsupported, HelpSentence::CertificateCurveUnsupported, true},
    {Status::CertificateNotForEncryption, HelpSentence::CertificateNotForEncryption, true},
    {Status::SourceNotFound, HelpSentence::SourceNotFound, false},
    {Status::SourceUnreadable, HelpSentence::SourceUnreadable, false},
    {Status::SourceChanged, HelpSentence::SourceChanged, false},
    {Status::SameFile, HelpSentence::SameFile, false},
    {Status::TargetFolderMissing, HelpSentence::TargetFolderMissing, false},
    {Status::TargetAccessDenied, HelpSentence::TargetAccessDenied, false},
    {Status::TargetNotRegular, HelpSentence::TargetNotRegular, false},
    {Status::TargetExists, HelpSentence::TargetTaken, false},
    {Status::TargetChanged, HelpSentence::TargetChanged, false},
    {Status::DiskFull, HelpSentence::DiskFull, false},
    {Status::WriteFailed, HelpSentence::WriteFailed, false},
    {Status::OutOfMemory, HelpSentence::OutOfMemory, false},
    {Status::CipherUnavailable, HelpSentence::CipherUnavailable, false},
    {Status::EncryptFailed, HelpSentence::Unexpected, false},
    {Status::Internal, HelpSentence::Unexpected, false},
};

// The sentence of a refusal whose kind says more than its status; none for
// a certificate that cannot be used or a target the engine would refuse alike.
std::optional<HelpSentence> KindSentence(const Refusal& refusal)
{
    switch (refusal.kind) {
    case RefusalKind::Target:
        if (refusal.target == TargetCheck::Taken) {
            return HelpSentence::TargetNotReplaced;
        }
        return std::nullopt;
    case RefusalKind::NotPinned:
    case RefusalKind::RecipientNotAllowed:
        return HelpSentence::RecipientNotAllowed;
    case RefusalKind::RecipientChanged:
        return HelpSentence::RecipientChangeDeclined;
    case RefusalKind::CannotCompare:
        return HelpSentence::RecipientNotCompared;
    case RefusalKind::NotValidToday:
        return HelpSentence::DatesDeclined;
    case RefusalKind::DefaultsUnusable:
    case RefusalKind::FilesUnusable:
    case RefusalKind::EnforcementUnreadable:
        return HelpSentence::SettingsUnusable;
    case RefusalKind::NotAllowed:
        return HelpSentence::ChoiceRefused;
    case RefusalKind::KeyTooShort:
        return HelpSentence::KeyTooShort;
    case RefusalKind::CertificateUnusable:
        break;
    }
    return std::nullopt;
}

} // namespace

FailureHelp HelpFor(Status status, bool fromStartFolder)
{
    const auto it = std::find_if(std::begin(kHelp), std::end(kHelp),
                                 [status](const Entry& entry) { return entry.status == status; });
    if (it == std::end(kHelp)) {
        return {HelpSentence::Unexpected, false};
    }
    return {fromStartFolder ? it->fromStartFolder : it->sentence, it->offersChooser};
}

std::string_view SentenceText(HelpSentence sentence)
{
    const auto index = static_cast<std::size_t>(sentence);
    return index < std::size(kSentences) ? kSentences[index].text
                                         : SentenceText(HelpSentence::Unexpected);
}

std::string_view NorwegianHelp(Status status, bool fromStartFolder)
{
    return SentenceText(HelpFor(status, fromStartFolder).sentence);
}

std::string_view RecordedReason(Status status, bool fromStartFolder)
{
    return status == Status::Ok ? std::string_view() : NorwegianHelp(status, fromStartFolder);
}

std::string_view RecordedReason(const Refusal& refusal)
{
    const std::optional<HelpSentence> own = KindSentence(refusal);
    return own ? SentenceText(*own)
               : RecordedReason(refusal.result.status, refusal.fromStartFolder);
}

} // namespace parcelock::session
