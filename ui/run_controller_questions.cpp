// Before a run: what the session refuses about the recipients is said in a
// box, and what only a person may decide is asked, each refusal recorded.

#include "run_controller.h"

#include "session/enforced_choices.h"
#include "enforcement_text.h"
#include "recipient_change.h"
#include "recipient_text.h"
#include "run_log_text.h"
#include "ui/ui_seam.h"

#include <algorithm>

namespace parcelock {
namespace {

bool Asks(const session::CheckedRecipient& recipient, session::QuestionKind kind)
{
    const std::vector<session::Question> questions = recipient.Questions();
    return std::any_of(questions.begin(), questions.end(),
                       [kind](const session::Question& question) { return question.kind == kind; });
}

// A decision that names the files of defaults that cannot be used.
RecipientDecision DefaultsDecision(const session::ProgramSetup& setup)
{
    RecipientDecision decision;
    decision.verdict = RecipientVerdict::Unusable;
    decision.problem = UnusableDefaultsText(setup.unusableDefaults);
    return decision;
}

// Says why the session refuses the recipient, whatever anyone answers.
void Explain(const session::CheckedRecipient& recipient, const session::Refusal& refusal,
             const session::ProgramSetup& setup)
{
    const RecipientDecision& decision = recipient.decision();
    const QString enforced = RecipientRefusedText(refusal, setup, recipient.recipient());
    if (!enforced.isEmpty()) {
        Tell(enforced, QMessageBox::Critical);
    } else if (refusal.kind == session::RefusalKind::NotPinned) {
        Tell(NotPinnedMessage(recipient.recipient().identity(), decision.pin),
             QMessageBox::Critical);
    } else {
        // A file the check needs that cannot be used stops every run.
        Tell(UncheckableMessage(decision), QMessageBox::Critical);
    }
}

} // namespace

bool RunController::ChoicesAllowed(const RunPlan& plan)
{
    // Never another cipher or transport than the one asked for: one the
    // settings do not name refuses the run later, as the engine would.
    if (UnnamedChoice()) {
        return true;
    }
    const std::optional<session::Refusal> refusal =
        session::ChoicesRefusal(Setup(), {plan.cipher, plan.keyTransport});
    if (!refusal) {
        return true;
    }
    Tell(ChoicesRefusedText(Setup().enforcement, plan.cipher, plan.keyTransport),
         QMessageBox::Critical);
    RecordStopped(plan, *refusal);
    return false;
}

bool RunController::AnswerRecipientChecks(RunPlan& plan)
{
    // Whatever certificate it is, a file of defaults that cannot be used
    // could have pinned another.
    if (const std::optional<session::Refusal> refusal = m_session->CheckDefaults()) {
        Tell(UncheckableMessage(DefaultsDecision(Setup())), QMessageBox::Critical);
        m_session->RefuseJobs(plan.jobs, nullptr, *refusal, plan.keyTransport);
        return false;
    }
    // What no answer lifts is said before any question. A certificate that
    // could not be loaded has nothing to ask about: the run fails with the
    // load's reason and is never encrypted for another one.
    session::Answers yes;
    yes.acceptRecipient = true;
    yes.useOutsideDates = true;
    for (const session::CheckedRecipient& recipient : *plan.recipients) {
        const std::optional<session::Refusal> refusal = recipient.RefusalWith(yes);
        if (refusal && refusal->kind != session::RefusalKind::CertificateUnusable) {
            Explain(recipient, *refusal, Setup());
            RecordStopped(plan, *refusal);
            return false;
        }
    }
    for (const session::CheckedRecipient& recipient : *plan.recipients) {
        if (const std::optional<session::Refusal> refusal =
                AskAboutRecipient(recipient, plan.answers)) {
            // A box a stop signal closed is no one's answer: the window just goes.
            if (!CloseRequested()) {
                LogNotStarted(RecipientNotStartedLine(recipient, *refusal, m_checkedAt));
                RecordStopped(plan, *refusal);
            }
            return false;
        }
    }
    return true;
}

std::optional<session::Refusal>
RunController::AskAboutRecipient(const session::CheckedRecipient& recipient,
                                 session::Answers& answers) const
{
    // Encryption itself does not look at dates; only the user decides. Nei is
    // the default for both questions: a bare Enter must send nothing.
    if (Asks(recipient, session::QuestionKind::NotValidToday)) {
        if (!AskYesNo(ViewRecipient(recipient.load(), m_checkedAt).question, Answer::No)) {
            session::Answers dates;
            dates.acceptRecipient = true;
            return recipient.RefusalWith(dates);
        }
        answers.useOutsideDates = true;
    }
    if (Asks(recipient, session::QuestionKind::RecipientChanged) ||
        Asks(recipient, session::QuestionKind::CannotCompare)) {
        const RecipientDecision& decision = recipient.decision();
        const CertificateIdentity& now = recipient.recipient().identity();
        const bool yes = decision.verdict == RecipientVerdict::Changed
                             ? ShowPrompt(ChangedRecipientPrompt(decision.remembered.certificate,
                                                                 now)) == Answer::Yes
                             : AskYesNo(UnreadableEntryQuestion(decision, now), Answer::No);
        if (!yes) {
            session::Answers change;
            change.useOutsideDates = true;
            return recipient.RefusalWith(change);
        }
        answers.acceptRecipient = true;
    }
    return std::nullopt;
}

} // namespace parcelock
