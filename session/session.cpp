#include "session/session.h"

#include <ctime>
#include <utility>

#include "base/temporary_files.h"
#include "session/recipient_texts.h"

namespace parcelock::session {

bool JobsCheck::allFree() const
{
    for (const std::optional<Refusal>& refusal : refusals) {
        if (refusal) {
            return false;
        }
    }
    return true;
}

Refusal TargetRefusal(const Job& job, TargetCheck check)
{
    return Refusal{RefusalKind::Target, check,
                   Result{StatusOf(check), TargetRefusedText(job.source, job.target, check)}};
}

Session::Session(ProgramSetup setup, RecordSinks sinks)
    : m_setup(std::move(setup)), m_recorder(m_setup.program, m_setup.history, std::move(sinks))
{}

std::int64_t Session::CurrentTime()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::optional<Refusal> Session::CheckDefaults() const
{
    RecipientDecision decision;
    decision.problem = UnusableDefaultsText(m_setup.unusableDefaults);
    if (decision.problem.empty()) {
        return std::nullopt;
    }
    return Refusal{RefusalKind::DefaultsUnusable, TargetCheck::Free,
                   Result{Status::CertificateInvalid, UnusableText(decision)}};
}

CheckedRecipient Session::CheckRecipient(const RecipientSource& source,
                                         const std::atomic<bool>* cancel, std::int64_t now) const
{
    return CheckedRecipient(m_setup, source, cancel, now);
}

JobsCheck Session::CheckJobs(const std::vector<Job>& jobs, const Answers& answers) const
{
    JobsCheck check;
    check.refusals.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        const TargetCheck target =
            CheckTarget(job.source, job.target, answers.replace != Replace::No);
        if (target == TargetCheck::Taken) {
            check.questions.push_back({QuestionKind::ReplaceTarget, i});
        }
        if (target != TargetCheck::Free) {
            check.refusals[i] = TargetRefusal(job, target);
        }
    }
    return check;
}

void Session::RefuseJobs(const std::vector<Job>& jobs, const Recipient* recipient,
                         const Refusal& refusal, KeyTransport transport)
{
    EncryptResult result;
    static_cast<Result&>(result) = refusal.result;
    for (const Job& job : jobs) {
        if (refusal.kind == RefusalKind::Target) {
            RemoveStaleTemporariesBeside(job.target); // what killed runs left there
        }
        m_recorder.Record(job, recipient, result, transport);
    }
}

RunSummary Session::RunUnusable(const std::vector<Job>& jobs, const CheckedRecipient& recipient,
                                const RunControl& control)
{
    // A source that cannot be opened is reported before a certificate that
    // cannot be used, as the engine's one call reports them; the target is
    // never touched.
    RunSummary summary;
    summary.recipientRefusal = recipient.RefusalWith({});
    summary.outcomes.resize(jobs.size());
    EncryptOptions options;
    options.cancel = control.cancel;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        JobOutcome& outcome = summary.outcomes[i];
        if (recipient.load().result.status == Status::Cancelled) {
            static_cast<Result&>(outcome.result) = recipient.load().result;
        } else {
            outcome.result = EncryptForLoad(SourceFile{jobs[i].source}, TargetFile{jobs[i].target},
                                            recipient.load(), options);
        }
        outcome.recordProblem = m_recorder.Record(jobs[i], &recipient.recipient(), outcome.result,
                                                  control.keyTransport);
        if (control.finished) {
            control.finished(i, outcome);
        }
    }
    return summary;
}

RunSummary Session::RunRefused(const std::vector<Job>& jobs, const CheckedRecipient& recipient,
                               const Refusal& refusal, const RunControl& control)
{
    RunSummary summary;
    summary.recipientRefusal = refusal;
    summary.outcomes.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        JobOutcome& outcome = summary.outcomes[i];
        static_cast<Result&>(outcome.result) = refusal.result;
        outcome.recordProblem = m_recorder.Record(jobs[i], &recipient.recipient(), outcome.result,
                                                  control.keyTransport);
        if (control.finished) {
            control.finished(i, outcome);
        }
    }
    return summary;
}

} // namespace parcelock::session
