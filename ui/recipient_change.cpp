/*
 * Words the questions and refusals about a recipient's certificate from two certificate
 * identities, a decision or a pin. The functions keep no state and show nothing themselves: they
 * return text, or a Prompt for the caller to show. ChangedRecipientPrompt builds on the others,
 * taking the text of ChangedRecipientQuestion and working its advice in before the closing
 * question. Names pass through RecipientName and fingerprints through GroupedFingerprint, so both
 * look the same here as in the recipient line.
 */
#include "recipient_change.h"

#include "base/printable.h"
#include "recipient_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace parcelock {
namespace {

// Qt finds a translation by context and source text together, so renaming RecipientCheck or
// rewording a string below detaches it from its translation.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RecipientCheck)
};

// How much of a fingerprint the question shows: enough to tell two apart at
// a glance; the tooltip has the whole.
constexpr std::size_t kFingerprintGroupsShown = 4;

QString Name(const std::string& name)
{
    return RecipientName(name);
}

// Four groups of four characters show the first 16 of a SHA-256 fingerprint's 64 hex digits. The
// dots mark the text as a part, not as something to compare in full.
QString Start(const std::string& fingerprint)
{
    return QString::fromStdString(GroupedFingerprint(fingerprint, kFingerprintGroupsShown)) +
           QStringLiteral(" ...");
}

} // namespace

QString ChangedRecipientQuestion(const CertificateIdentity& before, const CertificateIdentity& now)
{
    // One arg call with all eight values fills the places in a single pass, so a "%2" inside a
    // certificate's name stays as it is. Chained calls would replace it with the next value.
    return Text::tr("Mottakerens sertifikat er byttet siden sist.\n\n"
                    "Før: %1, utstedt av %2, gyldig til %3\nFingeravtrykk: %4\n\n"
                    "Nå: %5, utstedt av %6, gyldig til %7\nFingeravtrykk: %8\n\n"
                    "En bank fornyer sertifikatet sitt av og til, og da er et nytt sertifikat "
                    "ventet. Ellers kan filen være på vei til noen andre.\n\n"
                    "Vil du kryptere med det nye sertifikatet?")
        .arg(Name(before.subject), Name(before.issuer), FormatCertificateDay(before.notAfter),
             Start(before.fingerprint), Name(now.subject), Name(now.issuer),
             FormatCertificateDay(now.notAfter), Start(now.fingerprint));
}

// One earlier end is enough. With before running 100 to 500, now running 200 to 400 is older by
// its end, while 200 to 900 is a plain renewal. Equal moments do not count as earlier.
bool IsOlderCertificate(const CertificateIdentity& before, const CertificateIdentity& now)
{
    // kUnknownMoment is a marker, not a time, so it must be ruled out before the comparison.
    const auto earlier = [](std::int64_t one, std::int64_t other) {
        return one != kUnknownMoment && other != kUnknownMoment && one < other;
    };
    return earlier(now.notBefore, before.notBefore) || earlier(now.notAfter, before.notAfter);
}

Prompt ChangedRecipientPrompt(const CertificateIdentity& before, const CertificateIdentity& now)
{
    QString added = QCoreApplication::translate(
        "parcelock",
        "Slik kontrollerer du det: Sammenlign det nye fingeravtrykket med fingeravtrykket banken "
        "har gitt deg, for eksempel på telefon. Begge fingeravtrykkene står i sin helhet under "
        "«Vis detaljer», der de kan kopieres.");
    if (IsOlderCertificate(before, now)) {
        added +=
            QStringLiteral("\n\n") +
            QCoreApplication::translate(
                "parcelock",
                "Det nye sertifikatet er eldre enn det som ble brukt sist: det er utstedt "
                "tidligere eller slutter å gjelde tidligere. Å gå tilbake til et eldre "
                "sertifikat er ingen fornyelse. Krypter bare hvis banken selv har bedt om det.");
    }
    // Before the last paragraph, so the box still ends with its question.
    QString text = ChangedRecipientQuestion(before, now);
    // The last blank line stands right before the closing question. The insertion goes in front of
    // it and brings its own blank line, so the paragraphs stay apart. A translation without a
    // blank line gets the advice at its end instead.
    const qsizetype last = text.lastIndexOf(QStringLiteral("\n\n"));
    text.insert(last < 0 ? text.size() : last, QStringLiteral("\n\n") + added);

    Prompt prompt;
    prompt.kind = PromptKind::Question;
    prompt.text = text;
    prompt.defaultAnswer = Answer::No;
    prompt.detail =
        QCoreApplication::translate(
            "parcelock", "Fingeravtrykk (SHA-256) sist: %1\nFingeravtrykk (SHA-256) nå: %2")
            .arg(QString::fromStdString(GroupedFingerprint(before.fingerprint)),
                 QString::fromStdString(GroupedFingerprint(now.fingerprint)));
    return prompt;
}

QString UnreadableEntryQuestion(const RecipientDecision& decision, const CertificateIdentity& now)
{
    // The file name and the line come from disk, so their control characters are escaped before
    // they enter the message. The fingerprint is given whole, since there is no remembered one to
    // set beside it.
    return Text::tr("Linje %1 i %2 kan ikke leses, så sertifikatet kan ikke sammenlignes med det "
                    "som ble brukt sist:\n«%3»\n\nNå: %4, utstedt av %5, gyldig til "
                    "%6\nFingeravtrykk: %7\n\nSammenlign fingeravtrykket med det mottakeren har "
                    "oppgitt. Vil du kryptere med dette sertifikatet og huske det?")
        .arg(QString::number(decision.unreadable.lineNumber),
             QString::fromStdString(EscapeControlCharacters(decision.knownRecipientsFile)),
             QString::fromStdString(EscapeControlCharacters(decision.unreadable.text)),
             Name(now.subject), Name(now.issuer), FormatCertificateDay(now.notAfter),
             QString::fromStdString(GroupedFingerprint(now.fingerprint)));
}

QString ProblemLines(const std::string& problem)
{
    // One line per file; the names in them show their control characters escaped.
    QStringList lines;
    // Split first, then escape: a newline is itself a control character and must still separate
    // the lines at this point. Empty parts are dropped, so "a\n\nb\n" gives two lines, and an
    // empty problem gives an empty string.
    for (const QString& line : QString::fromStdString(problem).split(u'\n', Qt::SkipEmptyParts)) {
        lines << QString::fromStdString(EscapeControlCharacters(line.toStdString()));
    }
    return lines.join(u'\n');
}

QString UncheckableMessage(const RecipientDecision& decision)
{
    // ProblemLines ends without a newline. The one added here, with the one after %1, makes the
    // blank line before the closing sentences.
    return Text::tr("Mottakeren kan ikke kontrolleres, fordi en fil som kontrollen trenger, ikke "
                    "kan brukes:\n\n%1\nFilen blir ikke kryptert før dette er rettet. Kontakt IT.")
        .arg(ProblemLines(decision.problem) + u'\n');
}

QString NotPinnedMessage(const CertificateIdentity& now, const RecipientPin& pin)
{
    const QString file = QString::fromStdString(pin.file);
    // The setting is tested before the certificate is spoken of, so a mistyped pin is reported as
    // an error in the setting, quoted as written, and not as a wrong recipient.
    if (!pin.valid()) {
        return Text::tr("Administratorens innstilling RecipientFingerprint i %1 er ikke et gyldig "
                        "fingeravtrykk: «%2».\n\nIngen fil kan krypteres før den er rettet. Spør "
                        "administratoren.")
            .arg(file, QString::fromStdString(pin.value));
    }
    return Text::tr("Sertifikatet tilhører ikke mottakeren som administratoren har bestemt for "
                    "denne maskinen.\n\nSertifikatet: %1, utstedt av %2, gyldig til "
                    "%3\nFingeravtrykk: %4\n\nTillatt: %5\n(RecipientFingerprint i %6)\n\n"
                    "Filen blir ikke kryptert. Spør administratoren hvilken mottaker som skal "
                    "brukes.")
        .arg(Name(now.subject), Name(now.issuer), FormatCertificateDay(now.notAfter),
             QString::fromStdString(GroupedFingerprint(now.fingerprint)),
             QString::fromStdString(GroupedFingerprint(pin.fingerprint)), file);
}

QString FingerprintTip(const std::string& fingerprint)
{
    return Text::tr("Fingeravtrykk (SHA-256): %1")
        .arg(QString::fromStdString(GroupedFingerprint(fingerprint)));
}

} // namespace parcelock
