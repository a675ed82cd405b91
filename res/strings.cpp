#include "res/strings.h"

#include <algorithm>
#include <array>
#include <utility>

namespace parcelock {
namespace {

constexpr std::array<std::pair<unsigned, std::string_view>, 26> kStrings{{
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
    {IDS_RUN_CANCELLED, "Krypteringen ble avbrutt av brukeren."},
    {IDS_CLOSE_DURING_RUN, "En kryptering pågår. Vil du avbryte den og avslutte?"},
    {IDS_COPY, "&Kopier"},
    {IDS_CANCEL_RUN, "&Avbryt"},
    {IDS_APP_TITLE, "Parcelock 2025"},
    {IDS_TOO_MANY_CHARS, "Enter no more than %1 characters."},
}};

} // namespace

std::string_view LoadResourceString(unsigned id)
{
    const auto it = std::find_if(kStrings.begin(), kStrings.end(),
                                 [id](const auto& entry) { return entry.first == id; });
    return it == kStrings.end() ? std::string_view{} : it->second;
}

} // namespace parcelock
