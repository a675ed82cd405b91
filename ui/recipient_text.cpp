#include "recipient_text.h"

#include "settings/known_recipients.h"

#include "base/printable.h"
#include "failure_help.h"
#include "recipient_change.h"
#include "resource_text.h"

#include <QDateTime>
#include <QStringList>

#include <sys/stat.h>

namespace parcelock {
namespace {

QString NameOrPlaceholder(const std::string& name)
{
    return name.empty() ? LoadString(IDS_NO_NAME) : QString::fromStdString(name);
}

QString Origin(const Recipient& info)
{
    return LoadString(info.fromDiscovery ? IDS_FROM_START_FOLDER : IDS_FROM_SETTINGS);
}

RecipientDates DatesAt(const Recipient& info, std::int64_t now)
{
    if (now > info.notAfter) {
        return RecipientDates::Expired;
    }
    if (now < info.notBefore) {
        return RecipientDates::NotYetValid;
    }
    return RecipientDates::Valid;
}

bool IsThereButNotRegular(const std::string& path)
{
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The line when a run could not use the certificate at all.
QString ProblemText(Status status, const Recipient& info)
{
    switch (status) {
    case Status::CertificateNotFound:
        // Discovery names its folder in the text; a named file gets its origin.
        return info.fromDiscovery ? LoadString(IDS_NO_CERTIFICATE_IN_START_FOLDER)
                                  : LoadString(IDS_CERTIFICATE_FILE_MISSING) +
                                        QStringLiteral(" — ") + Origin(info);
    case Status::CertificateSeveral:
        return LoadString(IDS_SEVERAL_CERTIFICATES_IN_START_FOLDER);
    case Status::CertificateNotRsa:
        return LoadString(IDS_CERTIFICATE_NOT_RSA) + QStringLiteral(" — ") + Origin(info);
    case Status::CertificateCurveUnsupported:
        return LoadString(IDS_CERTIFICATE_CURVE_UNSUPPORTED) + QStringLiteral(" — ") + Origin(info);
    case Status::CertificateNotForEncryption:
        return LoadString(IDS_CERTIFICATE_NOT_FOR_ENCRYPTION) + QStringLiteral(" — ") +
               Origin(info);
    case Status::CertificateUnreadable:
        // A pipe or a device is refused unread, so the window never waits on one.
        if (IsThereButNotRegular(info.path)) {
            return LoadString(IDS_CERTIFICATE_NOT_REGULAR) + QStringLiteral(" — ") + Origin(info);
        }
        break;
    default:
        break;
    }
    return LoadString(IDS_CERTIFICATE_UNREADABLE) + QStringLiteral(" — ") + Origin(info);
}

// "Til: <name> (gyldig til <day>)", then where the certificate comes from
// and who issued it, which the line gives up first when room is short.
QString UsableText(const Recipient& info, RecipientDates dates)
{
    const QString subject = NameOrPlaceholder(info.subject);
    const QString head =
        dates == RecipientDates::NotYetValid
            ? Fill(IDS_RECIPIENT_FROM, subject, FormatCertificateDay(info.notBefore))
            : Fill(IDS_RECIPIENT, subject, FormatCertificateDay(info.notAfter));
    QString origin = Origin(info);
    if (info.certificatesInFile > 1) {
        origin += QStringLiteral(" (") + Fill(IDS_FIRST_OF_SEVERAL, info.certificatesInFile) + u')';
    }
    return head + kRecipientDetailsSeparator.toString() +
           Fill(IDS_RECIPIENT_DETAILS, origin, NameOrPlaceholder(info.issuer));
}

// What is wrong with a certificate that a run can still use.
QStringList UsableNotices(const Recipient& info, RecipientDates dates)
{
    QStringList notices;
    if (dates == RecipientDates::Expired) {
        notices << LoadString(IDS_RECIPIENT_EXPIRED);
    }
    if (dates == RecipientDates::NotYetValid) {
        notices << LoadString(IDS_RECIPIENT_NOT_YET_VALID);
    }
    if (info.weakKey()) {
        notices << Fill(IDS_RECIPIENT_WEAK_KEY, QString::number(info.keyBits));
    }
    return notices;
}

QString DatesQuestion(const Recipient& info, RecipientDates dates)
{
    const QString subject = NameOrPlaceholder(info.subject);
    const QString issuer = NameOrPlaceholder(info.issuer);
    switch (dates) {
    case RecipientDates::Expired:
        return Fill(IDS_ASK_EXPIRED, subject, issuer, FormatCertificateDay(info.notAfter));
    case RecipientDates::NotYetValid:
        return Fill(IDS_ASK_NOT_YET_VALID, subject, issuer, FormatCertificateDay(info.notBefore));
    case RecipientDates::Valid:
        break;
    }
    return {};
}

unsigned SkipReasonId(SkipReason reason)
{
    switch (reason) {
    case SkipReason::TooLarge:
        return IDS_SKIP_TOO_LARGE;
    case SkipReason::NotRegular:
        return IDS_SKIP_NOT_REGULAR;
    case SkipReason::ForeignLink:
        return IDS_SKIP_FOREIGN_LINK;
    case SkipReason::Untrusted:
        return IDS_SKIP_UNTRUSTED;
    case SkipReason::Unreadable:
        break;
    }
    return IDS_SKIP_UNREADABLE;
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
    view.settingsSkipped = true;
    for (const SkippedSettingsFile& file : skipped) {
        const QString path = QString::fromStdString(EscapeControlCharacters(file.path));
        AddRecipientNotice(view,
                           Fill(IDS_SETTINGS_SKIPPED, LoadString(SkipReasonId(file.reason)), path));
    }
}

QString FormatCertificateDay(std::int64_t secondsSinceEpoch)
{
    if (secondsSinceEpoch == kUnknownMoment) {
        return LoadString(IDS_DATE_UNKNOWN);
    }
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch)
        .toLocalTime()
        .date()
        .toString(QStringLiteral("dd.MM.yyyy"));
}

RecipientView ViewRecipient(const RecipientLoad& load, std::int64_t now)
{
    const Recipient& info = load.recipient;
    // File names in the tooltip show their control characters escaped.
    const QString message = QString::fromStdString(EscapeMessageLine(load.result.message));
    RecipientView view;
    view.usable = load.result.ok();
    if (view.usable) {
        view.dates = DatesAt(info, now);
        view.weakKey = info.weakKey();
        view.question = DatesQuestion(info, view.dates);
        view.text = (QStringList{UsableText(info, view.dates)} + UsableNotices(info, view.dates))
                        .join(u'\n');
    } else {
        view.text = ProblemText(load.result.status, info);
    }

    view.toolTip = view.text;
    if (!view.usable) {
        view.toolTip += u'\n' + HelpText(load.result.status, info.fromDiscovery);
    }
    if (view.weakKey) {
        view.toolTip += u'\n' + Fill(IDS_RECIPIENT_WEAK_KEY_TIP, QString::number(info.keyBits),
                                     QString::number(kShortestGoodKeyBits));
    }
    if (!info.path.empty()) {
        view.toolTip += u'\n' + Fill(IDS_CERTIFICATE_FILE_TIP,
                                     QString::fromStdString(EscapeControlCharacters(info.path)));
    }
    // The whole fingerprint, to compare with the one the recipient gives.
    if (!info.fingerprintSha256.empty()) {
        view.toolTip += u'\n' + FingerprintTip(info.fingerprintSha256);
    }
    if (!view.usable && !message.trimmed().isEmpty()) {
        view.toolTip += u'\n' + message.trimmed();
    }
    return view;
}

} // namespace parcelock
