#include "session/checked_recipient.h"

#include <utility>

#include <sys/stat.h>

#include "session/enforced_choices.h"
#include "session/recipient_texts.h"

namespace parcelock::session {
namespace {

// A named file that is no regular file (a pipe, `--cert <(...)`) is no
// source that a later run could name again.
bool NamesAFile(const RecipientSource& source)
{
    if (source.certificatePath.empty()) {
        return true;
    }
    struct stat status {};
    return ::stat(source.certificatePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Refusal RecipientRefusal(RefusalKind kind, std::string text)
{
    // The certificate is sound but may not be used, which the engine's
    // statuses count as unusable.
    return Refusal{kind, TargetCheck::Free, Result{Status::CertificateInvalid, std::move(text)}};
}

// What a source the enforcement refuses counts as: never read.
RecipientLoad RefusedLoad(const Refusal& refusal)
{
    RecipientLoad load;
    load.result = refusal.result;
    return load;
}

} // namespace

CheckedRecipient::CheckedRecipient(const ProgramSetup& setup, const RecipientSource& source,
                                   const std::atomic<bool>* cancel, std::int64_t now)
    : m_program(setup.program), m_source(source), m_enforced(RecipientSourceRefusal(setup, source)),
      m_load(m_enforced ? RefusedLoad(*m_enforced) : LoadRecipient(source, cancel)), m_now(now)
{
    if (!usable()) {
        return;
    }
    m_enforced = RecipientKeyRefusal(setup, m_load.recipient);
    m_warnings = CertificateDoubts(m_load.recipient, now);
    m_hasSource = NamesAFile(source);
    // Without a source nothing is compared or kept: a store without a path.
    if (m_hasSource) {
        const SettingsLocation& location = setup.location;
        m_store = KnownRecipients::BesideSettings(
            location.userFile, location.perUser ? KnownRecipients::Folder::MakePrivate
                                                : KnownRecipients::Folder::Existing);
    }
    m_sourceKey = source.certificatePath.empty()
                      ? DiscoverySourceKey(source.discoveryDirectory, setup.currentDirectory)
                      : NamedSourceKey(source.certificatePath, setup.currentDirectory);
    m_decision = DecideRecipient(m_store, ReadRecipientPin(setup.location.defaultFiles),
                                 m_sourceKey, recipient().identity().fingerprint);
}

std::vector<Question> CheckedRecipient::Questions() const
{
    std::vector<Question> questions;
    if (!usable()) {
        return questions;
    }
    if (m_decision.verdict == RecipientVerdict::Changed) {
        questions.push_back({QuestionKind::RecipientChanged});
    } else if (m_decision.verdict == RecipientVerdict::CannotCompare) {
        questions.push_back({QuestionKind::CannotCompare});
    }
    for (const CertificateWarning& warning : m_warnings) {
        if (IsDateDoubt(warning.doubt)) {
            questions.push_back({QuestionKind::NotValidToday});
        }
    }
    return questions;
}

std::optional<Refusal> CheckedRecipient::RefusalWith(const Answers& answers) const
{
    if (m_enforced) {
        return m_enforced;
    }
    if (!usable()) {
        return Refusal{RefusalKind::CertificateUnusable, TargetCheck::Free, m_load.result,
                       m_source.certificatePath.empty()};
    }
    if (std::optional<Refusal> refused = DecisionRefusal(answers.acceptRecipient)) {
        return refused;
    }
    for (const CertificateWarning& warning : m_warnings) {
        if (IsDateDoubt(warning.doubt) && !answers.useOutsideDates) {
            return RecipientRefusal(RefusalKind::NotValidToday,
                                    NotValidTodayText(m_load.recipient, m_now));
        }
    }
    return std::nullopt;
}

std::optional<Refusal> CheckedRecipient::DecisionRefusal(bool acceptNew) const
{
    if (m_decision.mayRun() || (acceptNew && m_decision.needsYes())) {
        return std::nullopt;
    }
    switch (m_decision.verdict) {
    case RecipientVerdict::NotPinned:
        return RecipientRefusal(
            RefusalKind::NotPinned,
            NotPinnedText(m_load.recipient.path(), recipient().identity(), m_decision.pin));
    case RecipientVerdict::Changed:
        return RecipientRefusal(RefusalKind::RecipientChanged,
                                ChangedRecipientText(m_program, SourceText(), m_decision.remembered,
                                                     recipient().identity()));
    case RecipientVerdict::CannotCompare:
        return RecipientRefusal(
            RefusalKind::CannotCompare,
            CannotCompareText(m_program, SourceText(), m_decision, recipient().identity()));
    default:
        return RecipientRefusal(RefusalKind::FilesUnusable, UnusableText(m_decision));
    }
}

bool CheckedRecipient::Remember(std::string& problem) const
{
    problem.clear();
    return !usable() || !m_hasSource ||
           m_store.Remember(m_sourceKey, recipient().identity(), problem);
}

std::string CheckedRecipient::SourceText() const
{
    if (m_source.certificatePath.empty()) {
        return "the only *.cer file of " + m_source.discoveryDirectory + " (now " +
               m_load.recipient.path() + ")";
    }
    return m_source.certificatePath;
}

} // namespace parcelock::session
