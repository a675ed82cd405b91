// The recipient certificate in the main window: the line that names it, choosing
// another file, and the question before a run when its dates are wrong.

#include "ui/conv_dlg.h"

#include "engine/engine.h"
#include "history/run_record_of_engine.h"
#include "settings/profile.h"
#include "settings/recipient_identity.h"
#include "settings/settings_keys.h"
#include "activity_log.h"
#include "cipher_text.h"
#include "recipient_change.h"
#include "recipient_line.h"
#include "recipient_text.h"
#include "resource_text.h"
#include "ui/ui_seam.h"

#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>

#include <optional>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

void CConvDlg::UpdateRecipientLine()
{
    // The same two arguments as the run, so the line and the run never disagree.
    // Never waits on a pipe: the window must stay alive whatever stands there.
    *m_recipientLoad =
        LoadRecipient({NativePath(m_strCertificateFile), NativePath(m_strStartDirectory), false});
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
    m_recipientLine->SetText(view.text, view.toolTip, warning);
    m_strDatesQuestion = view.question;
}

KnownRecipients CConvDlg::KnownRecipientStore() const
{
    return KnownRecipients::BesideSettings(m_profile.path(),
                                           m_profile.folder() == Profile::Folder::MakePrivate
                                               ? KnownRecipients::Folder::MakePrivate
                                               : KnownRecipients::Folder::Existing);
}

std::string CConvDlg::RecipientSourceKey() const
{
    const std::string start = NativePath(m_strStartDirectory);
    return m_strCertificateFile.isEmpty() ? DiscoverySourceKey(start, "/")
                                          : NamedSourceKey(NativePath(m_strCertificateFile), start);
}

bool CConvDlg::RememberRecipient(const Recipient& recipient, QString& problem)
{
    std::string why;
    if (KnownRecipientStore().Remember(RecipientSourceKey(), IdentityOf(recipient), why)) {
        m_recipientDecision.verdict = RecipientVerdict::Same;
        return true;
    }
    problem = Fill(IDS_RECIPIENT_NOT_REMEMBERED, QString::fromStdString(why));
    return false;
}

bool CConvDlg::ConfirmRecipientChange()
{
    // A file the check needs that cannot be used stops every run.
    if (m_recipientDecision.verdict == RecipientVerdict::Unusable) {
        AfxMessageBox(UncheckableMessage(m_recipientDecision), MB_OK | MB_ICONERROR);
        return false;
    }
    // A certificate that could not be loaded has nothing to compare: the run
    // fails with the load's reason and is never encrypted for another one.
    if (!m_recipientLoad->result.ok() || m_recipientDecision.mayRun())
        return true;
    const CertificateIdentity now = IdentityOf(m_recipientLoad->recipient);
    if (!m_recipientDecision.needsYes()) {
        AfxMessageBox(NotPinnedMessage(now, m_recipientDecision.pin), MB_OK | MB_ICONERROR);
        return false;
    }
    const QString question =
        m_recipientDecision.verdict == RecipientVerdict::Changed
            ? ChangedRecipientQuestion(m_recipientDecision.remembered.certificate, now)
            : UnreadableEntryQuestion(m_recipientDecision, now);
    if (AfxMessageBox(question, MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return false;
    // The user's yes is kept at once; the run's log says if it could not be.
    RememberRecipient(m_recipientLoad->recipient, m_strRecipientProblem);
    return true;
}

void CConvDlg::RecordRecipientAfterRun(const RecordedEncryption& run)
{
    // Only the certificate the run encrypted for is remembered, and only when
    // the check before the run was made for that same certificate.
    const RecipientVerdict verdict = m_recipientDecision.verdict;
    const bool checked =
        m_recipientLoad->result.ok() &&
        m_recipientLoad->recipient.fingerprintSha256 == run.recipient.fingerprintSha256;
    if (run.result.ok() && checked &&
        (verdict == RecipientVerdict::FirstUse || verdict == RecipientVerdict::Pinned))
        RememberRecipient(run.recipient, m_strRecipientProblem);
    if (!m_strRecipientProblem.isEmpty())
        m_log->LogMessage(m_strRecipientProblem);
    m_strRecipientProblem.clear();
}

void CConvDlg::OnChooseRecipient()
{
    if (m_bRunning)
        return;
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.title = LoadString(IDS_CHOOSE_RECIPIENT_TITLE);
    request.nameFilters = NameFiltersFromTable(LoadString(IDS_CERTIFICATE_FILTER));
    request.fileMustExist = true;
    // Start where the current choice is, else in the folder that discovery searches.
    request.initialName =
        m_strCertificateFile.isEmpty() ? m_strStartDirectory : m_strCertificateFile;
    const QString path = RunFileDialog(request, this);
    if (path.isEmpty())
        return;
    m_strCertificateFile = path;
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, path.toStdString());
    UpdateRecipientLine();
    // Choosing the file is the user's yes to its certificate.
    QString problem;
    if (m_recipientLoad->result.ok() && !RememberRecipient(m_recipientLoad->recipient, problem))
        m_log->LogMessage(problem);
}

void CConvDlg::OnUseStartFolderCertificate()
{
    if (m_bRunning)
        return;
    m_strCertificateFile.clear();
    m_profile.WriteProfileString(kSettingsSection, kKeyCertificateFile, std::string());
    UpdateRecipientLine();
}

void CConvDlg::OnUseDefaultRecipient()
{
    if (m_bRunning)
        return;
    // Without the user's own key, an administrator's default applies again.
    m_profile.DeleteProfileKey(kSettingsSection, kKeyCertificateFile);
    m_strCertificateFile =
        QString::fromStdString(m_profile.GetProfileString(kSettingsSection, kKeyCertificateFile));
    UpdateRecipientLine();
}

bool CConvDlg::ConfirmRecipientDates()
{
    // Encryption itself does not look at dates; only the user decides.
    if (m_strDatesQuestion.isEmpty())
        return true;
    // Nei is the default: a bare Enter must not send a file the recipient may refuse.
    return AfxMessageBox(m_strDatesQuestion, MB_YESNO | MB_DEFBUTTON2) == IDYES;
}

void CConvDlg::AddRecipientActions(QMenu& menu)
{
    const QAction* choose = menu.addAction(LoadString(IDS_CHOOSE_RECIPIENT));
    connect(choose, &QAction::triggered, this, &CConvDlg::OnChooseRecipient);
    QAction* useStartFolder = menu.addAction(LoadString(IDS_USE_START_FOLDER_CERTIFICATE));
    useStartFolder->setEnabled(!m_strCertificateFile.isEmpty());
    connect(useStartFolder, &QAction::triggered, this, &CConvDlg::OnUseStartFolderCertificate);
    // Offered only where an administrator has named a recipient for everyone.
    const std::optional<std::string> adminDefault =
        m_profile.GetDefaultString(kSettingsSection, kKeyCertificateFile);
    if (adminDefault && !adminDefault->empty()) {
        QAction* useDefault = menu.addAction(LoadString(IDS_USE_DEFAULT_RECIPIENT));
        useDefault->setEnabled(m_strCertificateFile != QString::fromStdString(*adminDefault));
        connect(useDefault, &QAction::triggered, this, &CConvDlg::OnUseDefaultRecipient);
    }
}

} // namespace parcelock
