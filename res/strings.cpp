#include "res/strings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace parcelock {
namespace {

// No count to keep: texts are added without touching anything else.
constexpr std::pair<unsigned, std::string_view> kStrings[] = {
    {IDS_OLE_INIT_FAILED,
     "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_ABOUTBOX, "&Om Parcelock 2025..."},
    {IDS_NO_SOURCE, "Feil: Du har ikke angitt kildefilens (flatfilens) navn."},
    {IDS_NO_TARGET, "Feil: Du har ikke angitt målfilens (encrypt-filens) navn."},
    {IDS_SOURCE_NOT_FOUND,
     "'%s'\nFant ikke filen. Kontroller at du har skrevet riktig filnavn og tilgangsbane, og at "
     "filen finnes på den angitte enheten."},
    {IDS_TARGET_EXISTS, "'%s'\nFilen finnes allerede.\nVil du erstatte den? "},
    {IDS_OPEN_SOURCE_TITLE, "Åpne kildefil (flatfil)"},
    {IDS_SAVE_TARGET_TITLE, "Lagre målfil (.encrypt)"},
    {IDS_NO_LOG, "Det finnes ingen logg å lagre."},
    {IDS_SOURCE_FILTER, "Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||"},
    {IDS_TARGET_FILTER, "Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||"},
    {IDS_LOG_FILTER, "Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||"},
    {IDS_RUN_STARTED, "Kryptering startet."},
    {IDS_RUN_DONE, "Kryptering avsluttet. Forbrukt tid: %s."},
    {IDS_RUN_ABORTED,
     "Krypteringen ble avbrutt før den var fullført. Minst %d feil har oppstått. Forbrukt tid: "
     "%s."},
    {IDS_ENCRYPTING, "Krypterer filen..."},
    {IDS_LOG_FULL_1, "<<< Loggvinduet er fullt >>> "},
    {IDS_LOG_FULL_2,
     "<<< For å se hele loggen klikk \"Lagre logg\" og lagre loggen til en tekst fil. Åpne filen "
     "siden i Notepad eller annen tekst editor. >>>"},
    {IDS_SAVE_LOG_TITLE, "Lagre logg"},
    {IDS_SAME_FILE,
     "'%s'\nKildefilen og målfilen er samme fil. Velg et annet navn på målfilen, så kildefilen "
     "ikke blir overskrevet."},
    {IDS_RUN_CANCELLED, "Krypteringen ble avbrutt av brukeren. Forbrukt tid: %s."},
    {IDS_CLOSE_DURING_RUN, "En kryptering pågår. Vil du avbryte den og avslutte?"},
    {IDS_COPY, "&Kopier"},
    {IDS_CANCEL_RUN, "&Avbryt"},
    {IDS_CHOOSE_RECIPIENT, "Velg &mottaker..."},
    {IDS_USE_START_FOLDER_CERTIFICATE, "Bruk sertifikatet i startmappen"},
    {IDS_CHOOSE_RECIPIENT_TITLE, "Velg mottakerens sertifikat"},
    {IDS_CERTIFICATE_FILTER,
     "Sertifikater (*.cer *.crt *.pem *.der)|*.cer;*.crt;*.pem;*.der|Alle filer (*.*)|*||"},
    {IDS_RECIPIENT, "Til: %s (gyldig til %s)"},
    {IDS_RECIPIENT_FROM, "Til: %s (gyldig fra %s)"},
    {IDS_RECIPIENT_DETAILS, "%s, utstedt av %s"},
    {IDS_RECIPIENT_EXPIRED, "Sertifikatet er utløpt"},
    {IDS_RECIPIENT_NOT_YET_VALID, "Sertifikatet er ikke gyldig ennå"},
    {IDS_FROM_SETTINGS, "fra innstillingene"},
    {IDS_FROM_START_FOLDER, "fra startmappen"},
    {IDS_FIRST_OF_SEVERAL, "første av %d sertifikater i filen"},
    {IDS_NO_CERTIFICATE_IN_START_FOLDER, "Fant ingen .cer-fil i startmappen"},
    {IDS_SEVERAL_CERTIFICATES_IN_START_FOLDER, "Flere .cer-filer i startmappen: velg én"},
    {IDS_CERTIFICATE_FILE_MISSING, "Finner ikke sertifikatfilen"},
    {IDS_CERTIFICATE_UNREADABLE, "Uleselig sertifikat"},
    {IDS_CERTIFICATE_NOT_RSA, "Ikke et RSA-sertifikat"},
    {IDS_CERTIFICATE_FILE_TIP, "Fil: %s"},
    {IDS_ASK_EXPIRED,
     "Sertifikatet er utløpt: %s (utstedt av %s) var gyldig til %s.\nBe mottakeren om et nytt "
     "sertifikat, eller velg et annet med Velg mottaker.\nVil du kryptere likevel?"},
    {IDS_ASK_NOT_YET_VALID,
     "Sertifikatet er ikke gyldig ennå: %s (utstedt av %s) er gyldig fra %s.\nBe mottakeren om "
     "et nytt sertifikat, eller velg et annet med Velg mottaker.\nVil du kryptere likevel?"},
    {IDS_BROWSE_SOURCE_TIP, "Bla etter kildefil"},
    {IDS_BROWSE_TARGET_TIP, "Bla etter målfil"},
    {IDS_ABOUT_F1, "F1 åpner dette vinduet."},
    {IDS_NO_NAME, "(uten navn)"},
    {IDS_CERTIFICATE_NOT_FOR_ENCRYPTION, "Sertifikatet kan ikke brukes til kryptering"},
    {IDS_CERTIFICATE_CURVE_UNSUPPORTED, "Sertifikatets elliptiske kurve støttes ikke"},
    {IDS_RECENT_NOT_SAVED,
     "Listene over siste filer ble ikke lagret: innstillingsfilen er låst av et annet program."},
    {IDS_SETTINGS_SKIPPED, "Innstillingsfil hoppet over (%s): %s"},
    {IDS_SKIP_TOO_LARGE, "større enn 1 MiB"},
    {IDS_SKIP_UNREADABLE, "kan ikke leses"},
    {IDS_SKIP_NOT_REGULAR, "ikke en vanlig fil"},
    {IDS_SKIP_FOREIGN_LINK, "en lenke som tilhører en annen bruker"},
    {IDS_SKIP_UNTRUSTED, "en annen bruker kan endre den"},
    {IDS_CERTIFICATE_NOT_REGULAR, "Sertifikatet er ikke en vanlig fil"},
    {IDS_NAME_SOURCE, "Kildefil"},
    {IDS_NAME_TARGET, "Målfil"},
    {IDS_NAME_LOG, "Logg"},
    {IDS_NAME_PROGRESS, "Fremdrift"},
    {IDS_NAME_RECIPIENT, "Mottaker"},
    {IDS_NAME_DETAIL, "Detaljer"},
    {IDS_PATH_TOO_LONG,
     "Filbanen er for lang: den kan være på høyst %1 byte. Velg en kortere filbane."},
    {IDS_PROPOSED_LOG_NAME, "Parcelock-logg-%1.txt"},
    {IDS_USE_DEFAULT_RECIPIENT, "Bruk standardmottakeren"},
    {IDS_ASK_RECIPIENT_CHANGED,
     "Mottakeren er en annen enn sist.\n\n"
     "Før: %s, utstedt av %s, gyldig til %s\nFingeravtrykk: %s\n\n"
     "Nå: %s, utstedt av %s, gyldig til %s\nFingeravtrykk: %s\n\n"
     "En bank fornyer sertifikatet sitt av og til, og da er en ny mottaker ventet. Ellers kan "
     "filen være på vei til noen andre.\n\n"
     "Vil du kryptere til den nye mottakeren?"},
    {IDS_RECIPIENT_NOT_PINNED,
     "Sertifikatet er ikke mottakeren som administratoren har bestemt for denne maskinen.\n\n"
     "Sertifikatet: %s, utstedt av %s, gyldig til %s\nFingeravtrykk: %s\n\n"
     "Tillatt: %s\n(RecipientFingerprint i %s)\n\n"
     "Filen blir ikke kryptert. Spør administratoren hvilken mottaker som skal brukes."},
    {IDS_RECIPIENT_PIN_INVALID,
     "Administratorens innstilling RecipientFingerprint i %s er ikke et gyldig fingeravtrykk: "
     "«%s».\n\nIngen fil kan krypteres før den er rettet. Spør administratoren."},
    {IDS_FINGERPRINT_TIP, "Fingeravtrykk (SHA-256): %s"},
    {IDS_KNOWN_RECIPIENTS_UNUSABLE,
     "Mottakeren kunne ikke sammenlignes med tidligere kjøringer: %s"},
    {IDS_RECIPIENT_NOT_REMEMBERED, "Mottakeren kunne ikke huskes: %s"},
    {IDS_RECIPIENT_NOT_ALLOWED, "Ikke tillatt av administratoren: %s"},
    {IDS_RECIPIENT_UNCHECKABLE,
     "Mottakeren kan ikke kontrolleres, fordi en fil som kontrollen trenger, ikke kan brukes:\n\n"
     "%s\nFilen blir ikke kryptert før dette er rettet. Kontakt IT."},
    {IDS_RECIPIENT_UNCHECKABLE_LINE, "Mottakeren kan ikke kontrolleres: %s"},
    {IDS_ASK_RECIPIENT_UNREADABLE,
     "Linje %s i %s kan ikke leses, så sertifikatet kan ikke sammenlignes med det som ble brukt "
     "sist:\n«%s»\n\nNå: %s, utstedt av %s, gyldig til %s\nFingeravtrykk: %s\n\n"
     "Sammenlign fingeravtrykket med det mottakeren har oppgitt. Vil du kryptere for dette "
     "sertifikatet og huske det?"},
    {IDS_DEFAULTS_NOT_UNDERSTOOD, "Innstilling fra IT som ikke blir brukt: %s"},
    {IDS_DATE_UNKNOWN, "ukjent dato"},
    {IDS_RECIPIENT_WEAK_KEY, "Svak nøkkel (%s bit)"},
    {IDS_RECIPIENT_WEAK_KEY_TIP,
     "Nøkkelen har %s bit, færre enn %s, og beskytter ikke filen godt nok. Be mottakeren om et "
     "nytt sertifikat."},
    {IDS_CIPHER_UNKNOWN,
     "Ukjent krypteringsmetode «%s» i ContentCipher (AES-256-CBC, AES-256-GCM eller "
     "DES-EDE3-CBC): %s"},
    {IDS_CIPHER_IN_USE, "Krypteringsmetode: %s"},
    {IDS_CIPHER_BADGE_TIP, "Innholdet krypteres med %s, nøkkelen med RSA."},
    {IDS_APP_TITLE, "Parcelock 2025"},
};

} // namespace

std::string_view LoadResourceString(unsigned id)
{
    const auto it = std::find_if(std::begin(kStrings), std::end(kStrings),
                                 [id](const auto& entry) { return entry.first == id; });
    return it == std::end(kStrings) ? std::string_view{} : it->second;
}

} // namespace parcelock
