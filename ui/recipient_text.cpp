/*
 * Turns a loaded certificate into the line, tooltip and dates question that the window shows.
 * ViewRecipient picks either the usable line with its notices or a problem text, then builds a
 * tooltip that starts with that whole text. AddRecipientNotice and AddSkippedSettings extend such
 * a view afterwards and make use of that start. The line's shape, lead, name, dates in brackets,
 * separator and details, is taken apart again by recipient_fit.cpp, so a change to it must be made
 * in both places. The current time is passed in, as seconds since the epoch.
 */
#include "recipient_text.h"

#include "trust/known_recipients.h"

#include "base/printable.h"
#include "failure_help.h"
#include "recipient_change.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>

#include <sys/stat.h>

namespace parcelock {
namespace {

// The same translation context as in recipient_origin.cpp, so the strings of both files are looked
// up together.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RecipientText)
};

// "Til: <name> (gyldig til <day>)".
QString RecipientForm()
{
    // Kept in one place because RecipientLead cuts the lead out of this same string; the line and
    // the code that splits it then agree in any language.
    return Text::tr("Til: %1 (gyldig til %2)");
}

QString NameOrPlaceholder(const std::string& name)
{
    return RecipientName(name);
}

QString Origin(const Recipient& info)
{
    // The settings phrase must come from FromSettingsText: recipient_origin.cpp searches for
    // exactly that text to replace it.
    return info.fromDiscovery() ? Text::tr("fra startmappen") : FromSettingsText();
}

// The certificate's problem, then where it comes from.
QString WithOrigin(const QString& problem, const Recipient& info)
{
    return problem + QStringLiteral(" — ") + Origin(info);
}

RecipientDates DatesAt(const Recipient& info, std::int64_t now)
{
    // Both ends belong to the valid time. For a certificate running from 100 to 200, a now of 100
    // or 200 is valid, 201 is expired and 99 is too early.
    if (now > info.notAfter()) {
        return RecipientDates::Expired;
    }
    if (now < info.notBefore()) {
        return RecipientDates::NotYetValid;
    }
    return RecipientDates::Valid;
}

bool IsThereButNotRegular(const std::string& path)
{
    struct stat status {};
    // stat follows links, so a link to an ordinary file counts as regular. A missing file or a
    // failed call gives false, which leaves the caller with its general text.
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The line when a run could not use the certificate at all.
QString ProblemText(Status status, const Recipient& info)
{
    switch (status) {
    case Status::CertificateNotFound:
        // Discovery names its folder in the text; a named file gets its origin.
        return info.fromDiscovery() ? Text::tr("Fant ingen .cer-fil i startmappen")
                                    : WithOrigin(Text::tr("Finner ikke sertifikatfilen"), info);
    case Status::CertificateSeveral:
        // The text names the start folder itself, so no origin is added.
        return Text::tr("Flere .cer-filer i startmappen: velg én");
    case Status::CertificateNotRsa:
        return WithOrigin(Text::tr("Sertifikatets nøkkeltype støttes ikke"), info);
    case Status::CertificateCurveUnsupported:
        return WithOrigin(Text::tr("Sertifikatets elliptiske kurve støttes ikke"), info);
    case Status::CertificateNotForEncryption:
        return WithOrigin(Text::tr("Sertifikatet kan ikke brukes til kryptering"), info);
    case Status::CertificateUnreadable:
        // A pipe or a device is refused unread, so the window never waits on one.
        if (IsThereButNotRegular(info.path())) {
            return WithOrigin(Text::tr("Sertifikatet er ikke en vanlig fil"), info);
        }
        // An ordinary file that could not be read shares the general text below with the statuses
        // not listed.
        break;
    default:
        break;
    }
    return WithOrigin(Text::tr("Sertifikatet kan ikke leses"), info);
}

// "Til: <name> (gyldig til <day>)", then where the certificate comes from
// and who issued it, which the line gives up first when room is short.
QString UsableText(const Recipient& info, RecipientDates dates)
{
    const QString subject = NameOrPlaceholder(info.subject());
    // This form is separate from RecipientForm, but its words before %1 must be the same in each
    // translation, or SplitRecipientText will not recognise the lead.
    const QString head = dates == RecipientDates::NotYetValid
                             ? Text::tr("Til: %1 (gyldig fra %2)")
                                   .arg(subject, FormatCertificateDay(info.notBefore()))
                             : RecipientForm().arg(subject, FormatCertificateDay(info.notAfter()));
    QString origin = Origin(info);
    // Gives, for three certificates, "fra innstillingene (første av 3 sertifikater i filen)". This
    // bracket stands after the separator, so it is not taken for the dates.
    if (info.certificatesInFile() > 1) {
        origin += QStringLiteral(" (") +
                  Text::tr("første av %1 sertifikater i filen").arg(info.certificatesInFile()) +
                  u')';
    }
    return head + kRecipientDetailsSeparator.toString() +
           Text::tr("%1, utstedt av %2").arg(origin, NameOrPlaceholder(info.issuer()));
}

// What is wrong with a certificate that a run can still use.
QStringList UsableNotices(const Recipient& info, RecipientDates dates)
{
    // At most one notice concerns the dates, and a weak key can add a second. Each becomes a line
    // of its own under the recipient.
    QStringList notices;
    if (dates == RecipientDates::Expired) {
        notices << Text::tr("Sertifikatet er utløpt");
    }
    if (dates == RecipientDates::NotYetValid) {
        notices << Text::tr("Sertifikatet er ikke gyldig ennå");
    }
    if (info.weakKey()) {
        notices << Text::tr("Svak nøkkel (%1 bit)").arg(info.keyBits());
    }
    return notices;
}

QString DatesQuestion(const Recipient& info, RecipientDates dates)
{
    const QString subject = NameOrPlaceholder(info.subject());
    const QString issuer = NameOrPlaceholder(info.issuer());
    // The switch has no default, so a compiler that checks enum switches can point out a new
    // value. Valid dates give an empty string, which callers read as nothing to ask.
    switch (dates) {
    case RecipientDates::Expired:
        return Text::tr("Sertifikatet er utløpt: %1 (utstedt av %2) var gyldig til %3.\nBe "
                        "mottakeren om et nytt sertifikat, eller velg et annet med «Velg "
                        "mottaker...».\nVil du kryptere likevel?")
            .arg(subject, issuer, FormatCertificateDay(info.notAfter()));
    case RecipientDates::NotYetValid:
        return Text::tr("Sertifikatet er ikke gyldig ennå: %1 (utstedt av %2) er gyldig fra "
                        "%3.\nBe mottakeren om et nytt sertifikat, eller velg et annet med «Velg "
                        "mottaker...».\nVil du kryptere likevel?")
            .arg(subject, issuer, FormatCertificateDay(info.notBefore()));
    case RecipientDates::Valid:
        break;
    }
    return {};
}

QString SkipReasonText(SkipReason reason)
{
    // These are sentence endings, written to follow "ble ikke brukt: " in AddSkippedSettings.
    switch (reason) {
    case SkipReason::TooLarge:
        return Text::tr("den er større enn 1 MiB");
    case SkipReason::NotRegular:
        return Text::tr("den er ikke en vanlig fil");
    case SkipReason::ForeignLink:
        return Text::tr("den er en lenke som tilhører en annen bruker");
    case SkipReason::Untrusted:
        return Text::tr("en annen bruker kan endre den");
    case SkipReason::Unreadable:
        break;
    }
    return Text::tr("den kan ikke leses");
}

} // namespace

void AddRecipientNotice(RecipientView& view, const QString& notice)
{
    // The tooltip starts with the whole text.
    const QString details = view.toolTip.startsWith(view.text)
                                ? view.toolTip.sliced(view.text.size())
                                : u'\n' + view.toolTip;
    view.text += u'\n' + notice;
    view.toolTip = view.text + details;
}

void AddSkippedSettings(RecipientView& view, const std::vector<SkippedSettingsFile>& skipped)
{
    if (skipped.empty()) {
        return;
    }
    // Set only when at least one file was skipped; an empty list leaves the view untouched.
    view.settingsSkipped = true;
    for (const SkippedSettingsFile& file : skipped) {
        const QString path = QString::fromStdString(EscapeControlCharacters(file.path));
        AddRecipientNotice(view, Text::tr("Innstillingsfilen %1 ble ikke brukt: %2")
                                     .arg(path, SkipReasonText(file.reason)));
    }
}

QString FormatCertificateDay(std::int64_t secondsSinceEpoch)
{
    // The marker for an unknown moment must be caught here, or it would be formatted as a real
    // date.
    if (secondsSinceEpoch == kUnknownMoment) {
        return Text::tr("ukjent dato");
    }
    // The day is the local one: a certificate ending 31 December 2026 at 23:30 UTC shows as
    // 01.01.2027 in Norway.
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toLocalTime()
        .date()
        .toString(QStringLiteral("dd.MM.yyyy"));
}

QString RecipientName(const std::string& name)
{
    // The placeholder keeps the line readable when the certificate gives no name.
    return name.empty() ? Text::tr("(uten navn)") : QString::fromStdString(name);
}

QString RecipientLead()
{
    const QString form = RecipientForm();
    // Everything before the first "%", so "Til: %1 (gyldig til %2)" gives "Til: " with its space.
    // A translation must therefore keep the name as its first placeholder.
    return form.left(form.indexOf(u'%'));
}

QString FromSettingsText()
{
    return Text::tr("fra innstillingene");
}

RecipientView ViewRecipient(const RecipientLoad& load, std::int64_t now)
{
    const Recipient& info = load.recipient;
    // File names in the tooltip show their control characters escaped.
    const QString message = QString::fromStdString(EscapeMessageLine(load.result.message));
    RecipientView view;
    view.usable = load.result.ok();
    // The dates, the weak key and the question are filled in only for a usable certificate. After
    // a failed load they keep their defaults, so the weak key's advice below is left out too.
    if (view.usable) {
        view.dates = DatesAt(info, now);
        view.weakKey = info.weakKey();
        view.question = DatesQuestion(info, view.dates);
        // The recipient comes first and each notice follows on its own line; SplitRecipientText
        // treats the first line as the recipient and the rest as notices.
        view.text = (QStringList{UsableText(info, view.dates)} + UsableNotices(info, view.dates))
                        .join(u'\n');
    } else {
        view.text = ProblemText(load.result.status, info);
    }

    // The tooltip has to begin with the complete text, which is what AddRecipientNotice looks for
    // when it adds a line later.
    view.toolTip = view.text;
    if (!view.usable) {
        view.toolTip += u'\n' + HelpText(load.result.status, info.fromDiscovery());
    }
    if (view.weakKey) {
        view.toolTip += u'\n' + Text::tr("Nøkkelen har %1 bit, færre enn %2, og beskytter ikke "
                                         "filen godt nok. Be mottakeren om et nytt sertifikat.")
                                    .arg(QString::number(info.keyBits()),
                                         QString::number(kShortestGoodKeyBits));
    }
    // The path is empty when there is no single file to name, and the line is then left out.
    if (!info.path().empty()) {
        view.toolTip += u'\n' + Text::tr("Fil: %1").arg(
                                    QString::fromStdString(EscapeControlCharacters(info.path())));
    }
    // The whole fingerprint, to compare with the one the recipient gives.
    if (!info.fingerprintSha256().empty()) {
        view.toolTip += u'\n' + FingerprintTip(info.fingerprintSha256());
    }
    // The technical message goes last and only after a failure. It is tested trimmed, so one of
    // blanks alone adds no empty line.
    if (!view.usable && !message.trimmed().isEmpty()) {
        view.toolTip += u'\n' + message.trimmed();
    }
    return view;
}

} // namespace parcelock
