// The recipient certificate in the main window: checked by the session for the
// line that names it, and choosing another file.

#include "run_controller.h"

#include "base/printable.h"
#include "engine/engine.h"
#include "settings/profile.h"
#include "settings/settings_store.h"
#include "activity_log.h"
#include "cipher_text.h"
#include "enforcement_text.h"
#include "recipient_change.h"
#include "recipient_choice.h"
#include "recipient_origin.h"
#include "recipient_text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <optional>

namespace parcelock {
namespace {

std::string NativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// What the check found about the pin and the files it needs; without a
// certificate, the files of defaults that could not be used all the same.
RecipientDecision DecisionOf(const session::CheckedRecipient& recipient,
                             const session::ProgramSetup& setup)
{
    RecipientDecision decision = recipient.decision();
    if (!recipient.usable() && !setup.unusableDefaults.empty()) {
        // Whatever certificate comes next, it could not be checked.
        decision.verdict = RecipientVerdict::Unusable;
        decision.problem = UnusableDefaultsText(setup.unusableDefaults);
    }
    return decision;
}

// The certificate as far as it could be used; nullptr when not.
const Recipient* ReadCertificate(const session::CheckedRecipient& recipient)
{
    return recipient.usable() ? &recipient.recipient() : nullptr;
}

// Puts problem in front of the line, and of the tooltip's first line.
void PutFirst(RecipientView& view, const QString& problem)
{
    view.text = problem;
    view.toolTip = view.text + view.toolTip.mid(view.toolTip.indexOf(u'\n'));
}

} // namespace

RecipientSource RunController::SourceOfChoice() const
{
    // Never waits on a pipe: the window must stay alive whatever stands there.
    return {NativePath(m_certificateFile), NativePath(m_startDirectory), false};
}

RecipientSource RunController::StartFolderSource() const
{
    return {std::string(), NativePath(m_startDirectory), false};
}

bool RunController::NothingChosenYet(const session::CheckedRecipient& recipient) const
{
    const RecipientLoad& load = recipient.load();
    return load.recipient.fromDiscovery() && load.result.status == Status::CertificateNotFound &&
           QDir(m_startDirectory).canonicalPath() == QDir(QDir::homePath()).canonicalPath();
}

QString RunController::NothingChosenLine()
{
    return tr("Ingen mottaker er valgt ennå. Klikk «Velg mottaker...».");
}

QString RunController::NothingChosenHelp()
{
    return tr("Velg sertifikatet (.cer-filen) som banken har gitt deg. Valget huskes til neste "
              "gang.");
}

std::vector<RecipientSource> RunController::RecipientSources() const
{
    std::vector<RecipientSource> sources{SourceOfChoice()};
    // The organisation's own copy, checked for its own source and never waited on either.
    if (std::optional<RecipientSource> archive = session::ArchiveSource(Setup())) {
        archive->acceptPipe = false;
        sources.push_back(*archive);
    }
    return sources;
}

void RunController::ReadRecipient()
{
    // Checked once for the line and the run, so the two never disagree.
    m_checkedAt = QDateTime::currentSecsSinceEpoch();
    auto recipients = std::make_shared<CheckedRecipients>();
    for (const RecipientSource& source : RecipientSources()) {
        recipients->push_back(m_session->CheckRecipient(source, nullptr, m_checkedAt));
    }
    m_recipients = recipients;
    bool warning = false;
    const RecipientView view = LineView(*recipients, warning);
    emit recipientShown(view.text, view.toolTip, warning);
}

RecipientView RunController::RecipientPart(const session::CheckedRecipient& recipient, bool lead,
                                           bool& warning) const
{
    RecipientView view = ViewRecipient(recipient.load(), m_checkedAt);
    // At a first start the start folder means nothing to the clerk: say what to do.
    if (lead && NothingChosenYet(recipient)) {
        view.text = NothingChosenLine();
        view.toolTip = view.text + u'\n' + NothingChosenHelp();
    }
    // A settings file passed over could have named another recipient.
    if (lead) {
        AddSkippedSettings(view, m_profile.SkippedFiles());
    }
    warning = view.warning();
    if (!UserMayChooseRecipient() && recipient.usable()) {
        ShowFixedByIt(view);
    } else if (lead && DefaultRecipientDiffers() == false) {
        ShowChosenByIt(view);
    }
    const RecipientDecision decision = DecisionOf(recipient, Setup());
    if (decision.verdict == RecipientVerdict::NotPinned) {
        PutFirst(view, tr("Ikke tillatt av administratoren: %1").arg(view.text));
        warning = true;
    } else if (decision.verdict == RecipientVerdict::Unusable) {
        PutFirst(view, tr("Mottakeren kan ikke kontrolleres: %1")
                               .arg(ProblemLines(decision.problem).replace(u'\n', u' ')) +
                           QStringLiteral(" — ") + view.text);
        warning = true;
    }
    if (const std::optional<session::Refusal>& refusal = recipient.enforced()) {
        ShowEnforcementRefusal(view, RecipientRefusedLine(*refusal, Setup(), recipient.recipient()),
                               refusal->result.message, !recipient.usable());
        warning = true;
    }
    return view;
}

RecipientView RunController::LineView(const CheckedRecipients& recipients, bool& warning) const
{
    RecipientView view = RecipientPart(recipients.front(), true, warning);
    for (std::size_t i = 1; i < recipients.size(); ++i) {
        bool copyWarning = false;
        const RecipientView copy = RecipientPart(recipients[i], false, copyWarning);
        AddArchiveCopy(view, ReadCertificate(recipients.front()), ReadCertificate(recipients[i]),
                       copy);
        warning = warning || copyWarning;
    }
    const session::RunChoices choices = Choices();
    const QString refusedChoice =
        ChoicesRefusedLine(Setup().enforcement, choices.cipher, choices.keyTransport);
    if (!refusedChoice.isEmpty()) {
        PutFirst(view, refusedChoice + QStringLiteral(" — ") + view.text);
        warning = true;
    }
    // No run can encrypt: the line says why before anything else.
    if (!Setup().keyTransport.kind) {
        PutFirst(view, UnknownKeyTransportProblem(Setup().keyTransport, view.text));
        warning = true;
    }
    if (!CipherChoice().kind) {
        PutFirst(view, UnknownCipherProblem(CipherChoice(), view.text));
        warning = true;
    }
    return view;
}

void RunController::LogRememberProblems(const std::vector<std::string>& problems)
{
    for (const std::string& problem : problems) {
        m_log->LogMessage(tr("Kunne ikke lagre hvilken mottaker som ble brukt: %1")
                              .arg(QString::fromStdString(problem)));
    }
}

bool RunController::ChooseCertificate(const QString& path)
{
    // Checked before it is stored: a file no run could use leaves the working choice.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const session::CheckedRecipient candidate = m_session->CheckRecipient(
        {NativePath(path), NativePath(m_startDirectory), false}, nullptr, now);
    if (!AcceptRecipientChoice(candidate, Setup(), path, now)) {
        return false;
    }
    m_certificateFile = path;
    SettingsStore(m_profile).SaveCertificateFile(path.toStdString());
    ReadRecipient();
    // Choosing the file is the user's yes to its certificate.
    const session::CheckedRecipient& chosen = m_recipients->front();
    std::string problem;
    if (!chosen.enforced() && !chosen.Remember(problem)) {
        LogRememberProblems({problem});
    }
    return true;
}

bool RunController::StartFolderHoldsCertificate() const
{
    const RecipientLoad load = LoadRecipient(StartFolderSource());
    return load.result.status != Status::CertificateNotFound &&
           load.result.status != Status::StartFolderUnreadable;
}

bool RunController::MayHideDefaultRecipient(const session::CheckedRecipient& startFolder)
{
    const std::string adminDefault = SettingsStore(m_profile).AdministratorsCertificateFile();
    if (adminDefault.empty()) {
        return true;
    }
    const RecipientLoad admin = LoadRecipient({adminDefault, std::string(), false});
    const auto named = [](const RecipientLoad& load) {
        const std::string& name =
            load.recipient.subject().empty() ? load.recipient.path() : load.recipient.subject();
        return QString::fromStdString(EscapeControlCharacters(name));
    };
    return AskYesNo(tr("IT-avdelingen har valgt mottakeren %1 for denne maskinen. Sertifikatet i "
                       "startmappen (%2) vil bli brukt i stedet.\n\nVil du bruke sertifikatet "
                       "i startmappen?")
                        .arg(named(admin), named(startFolder.load())),
                    Answer::No);
}

bool RunController::UseStartFolderCertificate()
{
    // Checked as a chosen file is, before it takes the place of the choice.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const session::CheckedRecipient candidate =
        m_session->CheckRecipient(StartFolderSource(), nullptr, now);
    const std::string& found = candidate.load().recipient.path();
    if (!AcceptRecipientChoice(candidate, Setup(),
                               found.empty() ? m_startDirectory : QFile::decodeName(found.c_str()),
                               now) ||
        !MayHideDefaultRecipient(candidate)) {
        return false;
    }
    m_certificateFile.clear();
    SettingsStore(m_profile).SaveCertificateFile(std::string());
    ReadRecipient();
    return true;
}

void RunController::UseDefaultRecipient()
{
    // Without the user's own key, an administrator's default applies again.
    const SettingsStore store(m_profile);
    store.ForgetCertificateFile();
    m_certificateFile = QString::fromStdString(store.Load().certificateFile.effective.value);
    ReadRecipient();
}

std::optional<bool> RunController::DefaultRecipientDiffers() const
{
    const std::string adminDefault = SettingsStore(m_profile).AdministratorsCertificateFile();
    if (adminDefault.empty()) {
        return std::nullopt;
    }
    return m_certificateFile != QString::fromStdString(adminDefault);
}

} // namespace parcelock
