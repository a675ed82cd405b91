// The recipient certificate in the main window: the line that names it, choosing
// another file, and the question before a run when its dates are wrong.

#include "run_controller.h"

#include "engine/engine.h"
#include "history/run_record_of_engine.h"
#include "settings/profile.h"
#include "settings/recipient_identity.h"
#include "settings/settings_keys.h"
#include "activity_log.h"
#include "cipher_text.h"
#include "recipient_change.h"
#include "recipient_text.h"
#include "resource_text.h"
#include "ui/ui_seam.h"

#include <QDateTime>
#include <QFile>

#include <optional>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void RunController::ReadRecipient()
{
    // The same two arguments as the run, so the line and the run never disagree.
    // Never waits on a pipe: the window must stay alive whatever stands there.
    *m_recipientLoad =
        LoadRecipient({NativePath(m_certificateFile), NativePath(m_startDirectory), false});
    RecipientView view = ViewRecipient(*m_recipientLoad, QDateTime::currentSecsSinceEpoch());
    // A settings file passed over could have named another recipient.
    AddSkippedSettings(view, m_profile.SkippedFiles());
    m_recipientDecision = {};
    bool warning = view.warning();
    const RecipientPin pin = ReadRecipientPin(m_profile.defaultFiles());
    if (m_recipientLoad->result.ok()) {
        m_recipientDecision = DecideRecipient(KnownRecipientStore(), pin, RecipientSourceKey(),
                                              m_recipientLoad->recipient.fingerprintSha256);
    } else if (!pin.unusable.empty()) {
        // Whatever certificate comes next, it could not be checked.
        m_recipientDecision.verdict = RecipientVerdict::Unusable;
        m_recipientDecision.problem = UnusableDefaultsText(pin.unusable);
    }
    if (m_recipientDecision.verdict == RecipientVerdict::NotPinned) {
        view.text = Fill(IDS_RECIPIENT_NOT_ALLOWED, view.text);
        view.toolTip = view.text + view.toolTip.mid(view.toolTip.indexOf(u'\n'));
        warning = true;
    } else if (m_recipientDecision.verdict == RecipientVerdict::Unusable) {
        view.text = Fill(IDS_RECIPIENT_UNCHECKABLE_LINE,
                         ProblemLines(m_recipientDecision.problem).replace(u'\n', u' ')) +
                    QStringLiteral(" — ") + view.text;
        view.toolTip = view.text + view.toolTip.mid(view.toolTip.indexOf(u'\n'));
        warning = true;
    }
    if (!m_cipherChoice.kind) {
        // No run can encrypt: the line says why before anything else.
        view.text = UnknownCipherProblem(m_cipherChoice, view.text);
        view.toolTip = view.text + view.toolTip.mid(view.toolTip.indexOf(u'\n'));
        warning = true;
    }
    emit recipientShown(view.text, view.toolTip, warning);
    m_datesQuestion = view.question;
}

KnownRecipients RunController::KnownRecipientStore() const
{
    return KnownRecipients::BesideSettings(m_profile.path(),
                                           m_profile.folder() == Profile::Folder::MakePrivate
                                               ? KnownRecipients::Folder::MakePrivate
                                               : KnownRecipients::Folder::Existing);
}

std::string RunController::RecipientSourceKey() const
{
    const std::string start = NativePath(m_startDirectory);
    return m_certificateFile.isEmpty() ? DiscoverySourceKey(start, "/")
                                       : NamedSourceKey(NativePath(m_certificateFile), start);
}

bool RunController::RememberRecipient(const Recipient& recipient, QString& problem)
{
    std::string why;
    if (KnownRecipientStore().Remember(RecipientSourceKey(), IdentityOf(recipient), why)) {
        m_recipientDecision.verdict = RecipientVerdict::Same;
        return true;
    }
    problem = Fill(IDS_RECIPIENT_NOT_REMEMBERED, QString::fromStdString(why));
    return false;
}

bool RunController::ConfirmRecipientChange()
{
    // A file the check needs that cannot be used stops every run.
    if (m_recipientDecision.verdict == RecipientVerdict::Unusable) {
        Tell(UncheckableMessage(m_recipientDecision), QMessageBox::Critical);
        return false;
    }
    // A certificate that could not be loaded has nothing to compare: the run
    // fails with the load's reason and is never encrypted for another one.
    if (!m_recipientLoad->result.ok() || m_recipientDecision.mayRun())
        return true;
    const CertificateIdentity now = IdentityOf(m_recipientLoad->recipient);
    if (!m_recipientDecision.needsYes()) {
        Tell(NotPinnedMessage(now, m_recipientDecision.pin), QMessageBox::Critical);
        return false;
    }
    const QString question =
        m_recipientDecision.verdict == RecipientVerdict::Changed
            ? ChangedRecipientQuestion(m_recipientDecision.remembered.certificate, now)
            : UnreadableEntryQuestion(m_recipientDecision, now);
    if (!AskYesNo(question, Answer::No))
        return false;
    // The user's yes is kept at once; the run's log says if it could not be.
    RememberRecipient(m_recipientLoad->recipient, m_recipientProblem);
    return true;
}

void RunController::RecordRecipientAfterRun(const RecordedEncryption& run)
{
    // Only the certificate the run encrypted for is remembered, and only when
    // the check before the run was made for that same certificate.
    const RecipientVerdict verdict = m_recipientDecision.verdict;
    const bool checked =
        m_recipientLoad->result.ok() &&
        m_recipientLoad->recipient.fingerprintSha256 == run.recipient.fingerprintSha256;
    if (run.result.ok() && checked &&
        (verdict == RecipientVerdict::FirstUse || verdict == RecipientVerdict::Pinned))
        RememberRecipient(run.recipient, m_recipientProblem);
    if (!m_recipientProblem.isEmpty())
        m_log->LogMessage(m_recipientProblem);
    m_recipientProblem.clear();
}

void RunController::ChooseCertificate(const QString& path)
{
    m_certificateFile = path;
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, path.toStdString());
    ReadRecipient();
    // Choosing the file is the user's yes to its certificate.
    QString problem;
    if (m_recipientLoad->result.ok() && !RememberRecipient(m_recipientLoad->recipient, problem))
        m_log->LogMessage(problem);
}

void RunController::UseStartFolderCertificate()
{
    m_certificateFile.clear();
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, std::string());
    ReadRecipient();
}

void RunController::UseDefaultRecipient()
{
    // Without the user's own key, an administrator's default applies again.
    m_profile.DeleteProfileKey(kSettingsSection, kKeyCertificateFile);
    m_certificateFile =
        QString::fromStdString(m_profile.GetProfileString(kSettingsSection, kKeyCertificateFile));
    ReadRecipient();
}

bool RunController::ConfirmRecipientDates()
{
    // Encryption itself does not look at dates; only the user decides.
    if (m_datesQuestion.isEmpty())
        return true;
    // Nei is the default: a bare Enter must not send a file the recipient may refuse.
    return AskYesNo(m_datesQuestion, Answer::No);
}

std::optional<bool> RunController::DefaultRecipientDiffers() const
{
    const std::optional<std::string> adminDefault =
        m_profile.GetDefaultString(kSettingsSection, kKeyCertificateFile);
    if (!adminDefault || adminDefault->empty())
        return std::nullopt;
    return m_certificateFile != QString::fromStdString(*adminDefault);
}

} // namespace parcelock
