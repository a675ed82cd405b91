/*
 * Builds the log sentences that name a run's files and recipients, or the reason a Nei stopped it.
 * Both not-started functions hand a bare clause to NotStarted, which adds the shared opening and
 * the full stop. Certificate names go through NameOf, so a recipient reads the same in each line.
 */
#include "run_log_text.h"

#include "recipient_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace parcelock {
namespace {

// Gives these free functions a tr() with the translation context RunLog.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(RunLog)
};

QString NameOf(const Recipient& recipient)
{
    return RecipientName(recipient.subject());
}

QString Described(const session::CheckedRecipient& recipient)
{
    // Tested first: name and last day are read only from a usable certificate.
    if (!recipient.usable()) {
        return Text::tr("en mottaker som ikke kan brukes");
    }
    return Text::tr("%1 (gyldig til %2)")
        .arg(NameOf(recipient.recipient()), FormatCertificateDay(recipient.recipient().notAfter()));
}

QString NotStarted(const QString& why)
{
    return Text::tr("Krypteringen ble ikke startet: %1.").arg(why);
}

} // namespace

QString RunLine(const QString& source, const QString& target, const CheckedRecipients& recipients)
{
    QStringList names;
    for (const session::CheckedRecipient& recipient : recipients) {
        names << Described(recipient);
    }
    // One arg() call fills all three places in a single pass, so a "%2" inside a file name stays
    // as it is.
    return Text::tr("Fra «%1» til «%2», for %3.").arg(source, target, names.join(Text::tr(" og ")));
}

QString RecipientNotStartedLine(const session::CheckedRecipient& recipient,
                                const session::Refusal& refusal, std::int64_t now)
{
    const Recipient& certificate = recipient.recipient();
    const QString name = NameOf(certificate);
    switch (refusal.kind) {
    case session::RefusalKind::NotValidToday:
        // The refusal covers both ends of the validity period: a check before notBefore means not
        // valid yet, and any other time is reported as expired.
        if (now < certificate.notBefore()) {
            return NotStarted(Text::tr("sertifikatet til %1 er ikke gyldig ennå (gyldig fra "
                                       "%2), og du svarte Nei til å bruke det likevel")
                                  .arg(name, FormatCertificateDay(certificate.notBefore())));
        }
        return NotStarted(Text::tr("sertifikatet til %1 er utløpt (gyldig til %2), og du "
                                   "svarte Nei til å bruke det likevel")
                              .arg(name, FormatCertificateDay(certificate.notAfter())));
    case session::RefusalKind::CannotCompare:
        return NotStarted(Text::tr("den lagrede mottakeren kunne ikke leses, og du svarte "
                                   "Nei til å bruke %1")
                              .arg(name));
    default:
        break;
    }
    // Every kind without its own case above ends here and reads as a changed certificate, so a new
    // question needs its own case.
    return NotStarted(Text::tr("mottakerens sertifikat er byttet siden sist (nå %1, gyldig "
                               "til %2), og du svarte Nei til å bruke det")
                          .arg(name, FormatCertificateDay(certificate.notAfter())));
}

QString TargetNotStartedLine(const QString& target)
{
    return NotStarted(
        Text::tr("«%1» finnes allerede, og du svarte Nei til å erstatte den").arg(target));
}

} // namespace parcelock
