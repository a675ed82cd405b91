#include "res/strings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace parcelock {
namespace {

// No count to keep: texts are added without touching anything else.
constexpr std::pair<unsigned, std::string_view> kStrings[] = {
    {IDS_HELP_DONE, "Filen er kryptert."},
    {IDS_HELP_CANCELLED, "Krypteringen ble avbrutt. Målfilen er som den var."},
    {IDS_HELP_START_FOLDER_UNREADABLE,
     "Startmappen kan ikke leses, så mottakerens sertifikat ble ikke funnet. Velg sertifikatet "
     "med Velg mottaker."},
    {IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER,
     "Det finnes ikke noe mottakersertifikat (.cer-fil) i startmappen. Velg sertifikatet med "
     "Velg mottaker, eller legg det i startmappen."},
    {IDS_HELP_CERTIFICATE_FILE_MISSING,
     "Sertifikatfilen som er valgt som mottaker, finnes ikke lenger. Velg sertifikatet på nytt "
     "med Velg mottaker."},
    {IDS_HELP_SEVERAL_CERTIFICATES,
     "Startmappen har flere .cer-filer, så det er uklart hvem som er mottaker. Velg riktig "
     "sertifikat med Velg mottaker."},
    {IDS_HELP_CERTIFICATE_UNREADABLE,
     "Sertifikatfilen kan ikke leses, kanskje fordi du mangler tilgang til den. Velg en fil du "
     "kan lese, med Velg mottaker."},
    {IDS_HELP_NOT_A_CERTIFICATE,
     "Filen som er valgt som mottaker, er ikke et sertifikat. Be mottakeren om sertifikatet, og "
     "velg det med Velg mottaker."},
    {IDS_HELP_CERTIFICATE_NOT_RSA,
     "Sertifikatet har ikke en RSA-nøkkel og kan ikke brukes her. Be mottakeren om et "
     "RSA-sertifikat, og velg det med Velg mottaker."},
    {IDS_HELP_CERTIFICATE_CURVE_UNSUPPORTED,
     "Sertifikatet har en nøkkel på en elliptisk kurve som ikke kan brukes her (bare P-256, "
     "P-384 og P-521). Be mottakeren om et annet sertifikat, og velg det med Velg mottaker."},
    {IDS_HELP_CERTIFICATE_NOT_FOR_ENCRYPTION,
     "Sertifikatet er bare til signering og kan ikke brukes til å kryptere. Be mottakeren om "
     "sertifikatet for kryptering, og velg det med Velg mottaker."},
    {IDS_HELP_SOURCE_NOT_FOUND,
     "Kildefilen finnes ikke. Kontroller navnet og mappen, eller velg filen på nytt."},
    {IDS_HELP_SOURCE_UNREADABLE,
     "Kildefilen kan ikke leses. Kontroller at det er en vanlig fil, og at du har tilgang til "
     "den."},
    {IDS_HELP_SOURCE_CHANGED,
     "Kildefilen ble endret mens den ble kryptert. Vent til den er ferdig skrevet, og prøv "
     "igjen."},
    {IDS_HELP_SAME_FILE, "Kildefilen og målfilen er samme fil. Velg et annet navn på målfilen."},
    {IDS_HELP_TARGET_FOLDER_MISSING,
     "Mappen for målfilen finnes ikke. Opprett mappen, eller velg en annen målfil."},
    {IDS_HELP_TARGET_ACCESS_DENIED,
     "Du har ikke skrivetilgang til mappen for målfilen. Velg en annen mappe, eller be om "
     "tilgang."},
    {IDS_HELP_TARGET_NOT_REGULAR,
     "Målfilen er en mappe eller en spesialfil og kan ikke erstattes. Velg et annet navn på "
     "målfilen."},
    {IDS_HELP_TARGET_TAKEN,
     "En annen fil fikk målfilens navn mens krypteringen pågikk, og den er ikke endret. "
     "Kontroller den filen, og krypter på nytt."},
    {IDS_HELP_TARGET_CHANGED,
     "Målfilen ble byttet ut mens krypteringen pågikk, så den ble ikke erstattet. Kontroller "
     "filen, og krypter på nytt."},
    {IDS_HELP_DISK_FULL,
     "Det er ikke nok ledig plass der målfilen skal lagres. Frigjør plass eller velg en annen "
     "plassering; en eldre målfil er ikke endret."},
    {IDS_HELP_WRITE_FAILED, "Målfilen kunne ikke skrives. Kontroller plasseringen, og prøv igjen."},
    {IDS_HELP_OUT_OF_MEMORY,
     "Maskinen har for lite ledig minne. Lukk andre programmer, og prøv igjen."},
    {IDS_HELP_CIPHER_UNAVAILABLE,
     "Krypteringsmetoden finnes ikke i denne utgaven av programmet. Gi detaljene nedenfor til "
     "brukerstøtte."},
    {IDS_HELP_UNEXPECTED,
     "Krypteringen mislyktes av en uventet grunn. Prøv igjen, og gi detaljene nedenfor til "
     "brukerstøtte hvis feilen kommer igjen."},
};

} // namespace

std::string_view LoadResourceString(unsigned id)
{
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [id](const auto& entry) { return entry.first == id; });
    return it == std::end(kStrings) ? std::string_view{} : it->second;
}

} // namespace parcelock
