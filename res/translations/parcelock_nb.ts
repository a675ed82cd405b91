<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nb_NO" sourcelanguage="nb_NO">
<context>
    <name>ActivityLog</name>
    <message>
        <source>&lt;&lt;&lt; Loggvinduet er fullt &gt;&gt;&gt; </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;&lt;&lt; For å se hele loggen klikk &quot;Lagre logg&quot; og lagre loggen til en tekst fil. Åpne filen siden i Notepad eller annen tekst editor. &gt;&gt;&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CipherText</name>
    <message>
        <source>Krypteringsmetode: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nøkkeloverføring: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Innholdet krypteres med %1, nøkkelen med RSA.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Innholdet krypteres med %1, nøkkelen med %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteres med</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feil i innstillingene fra IT: ukjent krypteringsmetode «%1». Kontakt IT. — %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feil i innstillingene fra IT: ukjent nøkkeloverføring «%1». Kontakt IT. — %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ElapsedTime</name>
    <message>
        <source>%1 sek</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1:%2 min</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Enforcement</name>
    <message>
        <source>ingen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fastsatt av IT</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakeren er fastsatt av IT-avdelingen og kan ikke endres her.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Innstillingene som IT-avdelingen har låst, kan ikke leses:
%1
Ingen fil kan krypteres før IT-avdelingen har rettet dem. Kontakt IT-avdelingen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringsmetoden %1 er ikke tillatt på denne maskinen. IT-avdelingen tillater: %2.
Ingenting ble kryptert. Kontakt IT-avdelingen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nøkkeloverføringen %1 er ikke tillatt på denne maskinen. IT-avdelingen tillater: %2.
Ingenting ble kryptert. Kontakt IT-avdelingen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Innstillingene fra IT kan ikke leses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ikke tillatt av IT: krypteringsmetoden %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ikke tillatt av IT: nøkkeloverføringen %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakerens RSA-nøkkel er for kort: %1 bit. IT-avdelingen krever minst %2 bit.
Ingenting ble kryptert. Be mottakeren om et nytt sertifikat med lengre nøkkel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakeren skal fastsettes av IT-avdelingen, men IT-avdelingen har ikke valgt noen.
Ingenting ble kryptert. Kontakt IT-avdelingen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bare mottakeren som IT-avdelingen har valgt, kan brukes.
Ingenting ble kryptert.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ingen mottaker: IT-avdelingen har ikke valgt noen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ikke tillatt av IT: bare IT-avdelingens mottaker kan brukes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For kort nøkkel (%1 bit, IT krever minst %2)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FailureHelp</name>
    <message>
        <source>Filen er kryptert.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringen ble avbrutt. Målfilen er som den var.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kildefilen finnes ikke. Kontroller navnet og mappen, eller velg filen på nytt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kildefilen kan ikke leses. Kontroller at det er en vanlig fil, og at du har tilgang til den.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kildefilen ble endret mens den ble kryptert. Vent til den er ferdig skrevet, og prøv igjen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kildefilen og målfilen er samme fil. Velg et annet navn på målfilen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mappen for målfilen finnes ikke. Opprett mappen, eller velg en annen målfil.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Du har ikke skrivetilgang til mappen for målfilen. Velg en annen mappe, eller be om tilgang.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfilen er en mappe eller en spesialfil og kan ikke erstattes. Velg et annet navn på målfilen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>En annen fil fikk målfilens navn mens krypteringen pågikk, og den er ikke endret. Kontroller den filen, og krypter på nytt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfilen ble byttet ut mens krypteringen pågikk, så den ble ikke erstattet. Kontroller filen, og krypter på nytt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Det er ikke nok ledig plass der målfilen skal lagres. Frigjør plass eller velg en annen plassering; en eldre målfil er ikke endret.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfilen kunne ikke skrives. Kontroller plasseringen, og prøv igjen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maskinen har for lite ledig minne. Lukk andre programmer, og prøv igjen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringsmetoden finnes ikke i denne utgaven av programmet. Gi detaljene nedenfor til brukerstøtte.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfilen finnes allerede og ble ikke erstattet. Velg et annet navn, eller godta at den erstattes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er ikke en mottaker som IT har godkjent for denne maskinen. Spør IT hvilken mottaker som skal brukes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakerens sertifikat er byttet siden sist, og det nye ble ikke godtatt. Sammenlign fingeravtrykket med det mottakeren har oppgitt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet kunne ikke sammenlignes med det som ble brukt sist, og det ble ikke godtatt. Sammenlign fingeravtrykket med det mottakeren har oppgitt.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er utløpt eller ikke gyldig ennå, og det ble ikke godtatt. Be mottakeren om et nytt sertifikat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>En fil som kontrollen av mottakeren trenger, kan ikke brukes, så ingenting ble kryptert. Kontakt IT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakerens nøkkel er kortere enn IT krever. Be mottakeren om et nytt sertifikat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringen mislyktes av en uventet grunn. Prøv igjen, og gi detaljene nedenfor til brukerstøtte hvis feilen kommer igjen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Startmappen kan ikke leses, så mottakerens sertifikat ble ikke funnet. Velg sertifikatet med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Det finnes ikke noe mottakersertifikat (.cer-fil) i startmappen. Velg sertifikatet med «Velg mottaker...», eller legg det i startmappen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatfilen som er valgt som mottaker, finnes ikke lenger. Velg sertifikatet på nytt med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Startmappen har flere .cer-filer, så det er uklart hvem som er mottaker. Velg riktig sertifikat med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatfilen kan ikke leses, kanskje fordi du mangler tilgang til den. Velg en fil du kan lese, med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filen som er valgt som mottaker, er ikke et sertifikat. Be mottakeren om sertifikatet, og velg det med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet har en nøkkeltype som ikke kan brukes her. Be mottakeren om et krypteringssertifikat med RSA-nøkkel eller med nøkkel på elliptisk kurve (P-256, P-384 eller P-521), og velg det med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet har en nøkkel på en elliptisk kurve som ikke kan brukes her (bare P-256, P-384 og P-521). Be mottakeren om et annet sertifikat, og velg det med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er bare til signering og kan ikke brukes til å kryptere. Be mottakeren om sertifikatet for kryptering, og velg det med «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringsmetoden eller nøkkeloverføringen kan ikke brukes her. Kontroller innstillingene, eller kontakt IT.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileFacts</name>
    <message>
        <source>%1 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Den som finnes nå, ble endret %1 og er på %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HistoryRows</name>
    <message>
        <source>Avbrutt av brukeren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resultat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kilde</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mål</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Størrelse (byte)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serienummer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fingeravtrykk (SHA-256)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakere</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SHA-256 av målfilen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Melding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Størrelse</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Årsak</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 byte</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kryptert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mislyktes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Avbrutt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kilde: %1
Mål: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nøkkeloverføring</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainWindowControls</name>
    <message>
        <source>Kildefil (&amp;flatfil):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kildefil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bla etter kildefil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfil (&amp;kryptert fil):</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bla etter målfil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logg:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lagre &amp;logg...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fremdrift</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Utfør kryptering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Avslutt</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>Detaljer</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Parcelock</name>
    <message>
        <source>Parcelock 2025</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecipientCheck</name>
    <message>
        <source>Mottakeren kan ikke kontrolleres, fordi en fil som kontrollen trenger, ikke kan brukes:

%1
Filen blir ikke kryptert før dette er rettet. Kontakt IT.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Administratorens innstilling RecipientFingerprint i %1 er ikke et gyldig fingeravtrykk: «%2».

Ingen fil kan krypteres før den er rettet. Spør administratoren.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fingeravtrykk (SHA-256): %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakerens sertifikat er byttet siden sist.

Før: %1, utstedt av %2, gyldig til %3
Fingeravtrykk: %4

Nå: %5, utstedt av %6, gyldig til %7
Fingeravtrykk: %8

En bank fornyer sertifikatet sitt av og til, og da er et nytt sertifikat ventet. Ellers kan filen være på vei til noen andre.

Vil du kryptere med det nye sertifikatet?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet tilhører ikke mottakeren som administratoren har bestemt for denne maskinen.

Sertifikatet: %1, utstedt av %2, gyldig til %3
Fingeravtrykk: %4

Tillatt: %5
(RecipientFingerprint i %6)

Filen blir ikke kryptert. Spør administratoren hvilken mottaker som skal brukes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linje %1 i %2 kan ikke leses, så sertifikatet kan ikke sammenlignes med det som ble brukt sist:
«%3»

Nå: %4, utstedt av %5, gyldig til %6
Fingeravtrykk: %7

Sammenlign fingeravtrykket med det mottakeren har oppgitt. Vil du kryptere med dette sertifikatet og huske det?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecipientText</name>
    <message>
        <source> + arkivkopi: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kan ikke brukes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>

Arkivkopi — </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Til: %1 (gyldig til %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fra startmappen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fant ingen .cer-fil i startmappen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Finner ikke sertifikatfilen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flere .cer-filer i startmappen: velg én</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatets elliptiske kurve støttes ikke</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet kan ikke brukes til kryptering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er ikke en vanlig fil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Til: %1 (gyldig fra %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>første av %1 sertifikater i filen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, utstedt av %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er utløpt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er ikke gyldig ennå</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Svak nøkkel (%1 bit)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>en annen bruker kan endre den</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ukjent dato</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(uten navn)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fra innstillingene</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nøkkelen har %1 bit, færre enn %2, og beskytter ikke filen godt nok. Be mottakeren om et nytt sertifikat.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fil: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatets nøkkeltype støttes ikke</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet kan ikke leses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er utløpt: %1 (utstedt av %2) var gyldig til %3.
Be mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».
Vil du kryptere likevel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikatet er ikke gyldig ennå: %1 (utstedt av %2) er gyldig fra %3.
Be mottakeren om et nytt sertifikat, eller velg et annet med «Velg mottaker...».
Vil du kryptere likevel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>den er større enn 1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>den er ikke en vanlig fil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>den er en lenke som tilhører en annen bruker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>den kan ikke leses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Innstillingsfilen %1 ble ikke brukt: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>valgt av IT-avdelingen</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RunLog</name>
    <message>
        <source>en mottaker som ikke kan brukes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (gyldig til %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringen ble ikke startet: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fra «%1» til «%2», for %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> og </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sertifikatet til %1 er ikke gyldig ennå (gyldig fra %2), og du svarte Nei til å bruke det likevel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sertifikatet til %1 er utløpt (gyldig til %2), og du svarte Nei til å bruke det likevel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>den lagrede mottakeren kunne ikke leses, og du svarte Nei til å bruke %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>mottakerens sertifikat er byttet siden sist (nå %1, gyldig til %2), og du svarte Nei til å bruke det</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>«%1» finnes allerede, og du svarte Nei til å erstatte den</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock</name>
    <message>
        <source>Slik kontrollerer du det: Sammenlign det nye fingeravtrykket med fingeravtrykket banken har gitt deg, for eksempel på telefon. Begge fingeravtrykkene står i sin helhet under «Vis detaljer», der de kan kopieres.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Det nye sertifikatet er eldre enn det som ble brukt sist: det er utstedt tidligere eller slutter å gjelde tidligere. Å gå tilbake til et eldre sertifikat er ingen fornyelse. Krypter bare hvis banken selv har bedt om det.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fingeravtrykk (SHA-256) sist: %1
Fingeravtrykk (SHA-256) nå: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>«%1» ble ikke valgt. Mottakeren er den samme som før.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::AboutDialog</name>
    <message>
        <source>F1 åpner dette vinduet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parcelock 2025
Version 2.97</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright © 2025 Parcelock</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::ExtensionNotice</name>
    <message>
        <source>Kryptert fil</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Målfilen vil lagres kryptert. Filen har derfor fått filendelsen &quot;encrypt&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ikke vis dette dialogvinduet i fremtiden.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::HistoryDialog</name>
    <message>
        <source>Detaljer – %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Detaljer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Kopier alt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Lukk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vis &amp;historikk...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Historikk – %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Søk:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filnavn, mottaker eller dato</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Søk i historikken</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Kopier</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Åpne &amp;mappen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Historikk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vis &amp;detaljer...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mappen %1 kunne ikke åpnes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ingen krypteringer er registrert i %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n krypteringer, nyeste øverst. Fil: %1</source>
        <translation>
            <numerusform>%n kryptering, nyeste øverst. Fil: %1</numerusform>
            <numerusform>%n krypteringer, nyeste øverst. Fil: %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>parcelock::LogList</name>
    <message>
        <source>&amp;Kopier</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::MainWindow</name>
    <message>
        <source>Åpne kildefil (flatfil)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Datafiler (*.dat,*.flt,*.txt)|*.dat;*.flt;*.txt|Alle filer (*.*)|*.*||</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lagre målfil (.encrypt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypterte filer (*.encrypt)|*.encrypt|Alle filer (*.*)|*.*||</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Om Parcelock 2025...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>En kryptering pågår. Vil du avbryte den og avslutte?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velg mottakerens sertifikat</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sertifikater (*.cer *.crt *.pem *.der)|*.cer;*.crt;*.pem;*.der|Alle filer (*.*)|*||</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velg &amp;mottaker...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bruk sertifikatet i startmappen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bruk standardmottakeren</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filbanen er for lang: den kan være på høyst %1 byte. Velg en kortere filbane.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Avbryt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parcelock-logg-%1.txt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Det finnes ingen logg å lagre.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lagre logg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tekstfiler (*.txt)|*.txt|Alle filer (*.*)|*.*||</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>En innstilling fra IT blir ikke brukt: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::RecipientLine</name>
    <message>
        <source>Velg &amp;mottaker...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>parcelock::RunController</name>
    <message>
        <source>Feil: Du har ikke angitt kildefilens (flatfilens) navn.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Feil: Du har ikke angitt målfilens (encrypt-filens) navn.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos;
Fant ikke filen. Kontroller at du har skrevet riktig filnavn og tilgangsbane, og at filen finnes på den angitte enheten.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kryptering startet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypterer filen...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&apos;%1&apos;
Filen finnes allerede.
Vil du erstatte den? </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kryptering avsluttet. Forbrukt tid: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringen ble avbrutt av brukeren. Forbrukt tid: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Krypteringen ble avbrutt før den var fullført. Minst 1 feil har oppstått. Forbrukt tid: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Historikken ble ikke oppdatert: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velg &amp;mottaker...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ikke tillatt av administratoren: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mottakeren kan ikke kontrolleres: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>«%1»
Kildefilen og målfilen er samme fil. Velg et annet navn på målfilen, så kildefilen ikke blir overskrevet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Listen over nylig brukte filer ble ikke lagret: innstillingsfilen er låst av et annet program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Kunne ikke lagre hvilken mottaker som ble brukt: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ingen mottaker er valgt ennå. Klikk «Velg mottaker...».</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velg sertifikatet (.cer-filen) som banken har gitt deg. Valget huskes til neste gang.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IT-avdelingen har valgt mottakeren %1 for denne maskinen. Sertifikatet i startmappen (%2) vil bli brukt i stedet.

Vil du bruke sertifikatet i startmappen?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
