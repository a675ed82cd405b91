#include "recipient_change.h"

#include "base/printable.h"
#include "recipient_text.h"
#include "resource_text.h"

#include <QCoreApplication>
#include <QStringList>

namespace parcelock {
namespace {

// How much of a fingerprint the question shows: enough to tell two apart at
// a glance; the tooltip has the whole.
constexpr std::size_t kFingerprintGroupsShown = 4;

QString Name(const std::string& name)
{
    return name.empty() ? LoadString(IDS_NO_NAME) : QString::fromStdString(name);
}

QString Start(const std::string& fingerprint)
{
    return QString::fromStdString(GroupedFingerprint(fingerprint, kFingerprintGroupsShown)) +
           QStringLiteral(" …");
}

} // namespace

QString ChangedRecipientQuestion(const CertificateIdentity& before, const CertificateIdentity& now)
{
    return Fill(IDS_ASK_RECIPIENT_CHANGED, Name(before.subject), Name(before.issuer),
                FormatCertificateDay(before.notAfter), Start(before.fingerprint), Name(now.subject),
                Name(now.issuer), FormatCertificateDay(now.notAfter), Start(now.fingerprint));
}

bool IsOlderCertificate(const CertificateIdentity& before, const CertificateIdentity& now)
{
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
    return Fill(IDS_ASK_RECIPIENT_UNREADABLE, QString::number(decision.unreadable.lineNumber),
                QString::fromStdString(EscapeControlCharacters(decision.knownRecipientsFile)),
                QString::fromStdString(EscapeControlCharacters(decision.unreadable.text)),
                Name(now.subject), Name(now.issuer), FormatCertificateDay(now.notAfter),
                QString::fromStdString(GroupedFingerprint(now.fingerprint)));
}

QString ProblemLines(const std::string& problem)
{
    // One line per file; the names in them show their control characters escaped.
    QStringList lines;
    for (const QString& line : QString::fromStdString(problem).split(u'\n', Qt::SkipEmptyParts))
        lines << QString::fromStdString(EscapeControlCharacters(line.toStdString()));
    return lines.join(u'\n');
}

QString UncheckableMessage(const RecipientDecision& decision)
{
    return Fill(IDS_RECIPIENT_UNCHECKABLE, ProblemLines(decision.problem) + u'\n');
}

QString NotPinnedMessage(const CertificateIdentity& now, const RecipientPin& pin)
{
    const QString file = QString::fromStdString(pin.file);
    if (!pin.valid())
        return Fill(IDS_RECIPIENT_PIN_INVALID, file, QString::fromStdString(pin.value));
    return Fill(IDS_RECIPIENT_NOT_PINNED, Name(now.subject), Name(now.issuer),
                FormatCertificateDay(now.notAfter),
                QString::fromStdString(GroupedFingerprint(now.fingerprint)),
                QString::fromStdString(GroupedFingerprint(pin.fingerprint)), file);
}

QString FingerprintTip(const std::string& fingerprint)
{
    return Fill(IDS_FINGERPRINT_TIP, QString::fromStdString(GroupedFingerprint(fingerprint)));
}

} // namespace parcelock
