/*
 * Finds what stands against a run and, when it cannot go ahead, still gives each job a result and
 * a record. The checks of defaults, recipients and targets return a Refusal as a value and write
 * nothing. RefuseJobs, RunRefused and RunUnusable then carry such a finding to the jobs through
 * the one m_recorder, in the order of the jobs and on the calling thread.
 */
#include "session/session.h"

#include <ctime>
#include <utility>

#include "base/temporary_files.h"
#include "session/failure_sentence.h"
#include "session/recipient_texts.h"

namespace parcelock::session {

// A slot without a refusal stands for a free target, so an empty list of jobs counts as all free.
bool JobsCheck::allFree() const
{
    for (const std::optional<Refusal>& refusal : refusals) {
        if (refusal) {
            return false;
        }
    }
    return true;
}

// Call this only with a check other than Free: StatusOf(Free) is Ok, which would make a refusal
// that reads as a success.
Refusal TargetRefusal(Program program, const Job& job, TargetCheck check)
{
    return Refusal{
        RefusalKind::Target, check,
        Result{StatusOf(check), TargetRefusedText(program, job.source, job.target, check)}};
}

// Keeps the first recipient of each fingerprint, in the order given: fingerprints A, B, A give A,
// B. The list holds pointers to what the checked recipients give out, so these must outlive it.
std::vector<const Recipient*>
DistinctRecipients(std::span<const CheckedRecipient* const> recipients)
{
    std::vector<const Recipient*> distinct;
    for (const CheckedRecipient* checked : recipients) {
        const Recipient& recipient = checked->recipient();
        bool seen = false;
        for (const Recipient* earlier : distinct) {
            // An empty fingerprint matches nothing, so two recipients without one both stay in the
            // list.
            seen = seen || (!recipient.fingerprintSha256().empty() &&
                            earlier->fingerprintSha256() == recipient.fingerprintSha256());
        }
        if (!seen) {
            distinct.push_back(&recipient);
        }
    }
    return distinct;
}

namespace {

// The engine's reasons for a certificate that cannot be used do not say which
// one it is: with several, the message names it.
std::string NamingCertificate(const CheckedRecipient& recipient, const std::string& message)
{
    return "recipient certificate " + recipient.source().certificatePath + ": " + message;
}

} // namespace

std::optional<Refusal> RecipientsRefusal(std::span<const CheckedRecipient> recipients,
                                         const Answers& answers)
{
    if (recipients.empty()) {
        return Refusal{RefusalKind::CertificateUnusable, TargetCheck::Free,
                       Result{Status::CertificateInvalid, "Error. No recipient certificate."}};
    }
    // The first pass looks for what stops a run whatever the answers are, the second for what an
    // answer may settle. If the first recipient only raises a question and the second is unusable,
    // the second is reported, and nobody is asked in vain. RunChecked keeps the same order.
    for (const CheckedRecipient& recipient : recipients) {
        if (recipient.enforced() || !recipient.usable()) {
            std::optional<Refusal> refusal = recipient.RefusalWith(answers);
            if (recipients.size() > 1 && refusal->kind == RefusalKind::CertificateUnusable) {
                refusal->result.message = NamingCertificate(recipient, refusal->result.message);
            }
            return refusal;
        }
    }
    for (const CheckedRecipient& recipient : recipients) {
        if (std::optional<Refusal> refusal = recipient.RefusalWith(answers)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// The recorder takes its values from m_setup because setup has been moved from by then. This needs
// m_setup to be declared before m_recorder in the class, as members are initialised in that order.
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
    // An empty text means that the defaults are usable. Otherwise the decision carries nothing but
    // the problem, so that UnusableText can word it.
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

// Looks at the disk as it is now and does not compare the jobs with each other: two jobs with the
// same new target both come out free, which is why EncryptOne checks again.
JobsCheck Session::CheckJobs(const std::vector<Job>& jobs, const Answers& answers) const
{
    JobsCheck check;
    check.refusals.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        const TargetCheck target =
            CheckTarget(job.source, job.target, answers.replace != ReplaceAnswer::No);
        // A taken name gives both a question and a refusal, the refusal standing until the answer
        // changes. With ReplaceAnswer::No and only the second of three targets present, questions
        // holds index 1 and refusals[1] alone is set. With another answer CheckTarget does not
        // return Taken.
        if (target == TargetCheck::Taken) {
            check.questions.push_back({QuestionKind::ReplaceTarget, i});
        }
        if (target != TargetCheck::Free) {
            check.refusals[i] = TargetRefusal(m_setup.program, job, target);
        }
    }
    return check;
}

std::vector<std::string> Session::RefuseJobs(const std::vector<Job>& jobs,
                                             const Recipient* recipient, const Refusal& refusal,
                                             KeyTransport transport)
{
    const Recipient* const one[] = {recipient};
    return RefuseJobs(jobs, std::span<const Recipient* const>(one, recipient == nullptr ? 0 : 1),
                      refusal, transport);
}

std::vector<std::string> Session::RefuseJobs(const std::vector<Job>& jobs,
                                             std::span<const Recipient* const> recipients,
                                             const Refusal& refusal, KeyTransport transport)
{
    EncryptResult result;
    // Only the Result part is assigned; what EncryptResult adds to it keeps its defaults, since no
    // engine ran.
    static_cast<Result&>(result) = refusal.result;
    std::vector<std::string> problems;
    for (const Job& job : jobs) {
        if (refusal.kind == RefusalKind::Target) {
            RemoveStaleTemporariesBeside(job.target); // what killed runs left there
        }
        problems.push_back(
            m_recorder.Record(job, recipients, result, transport, RecordedReason(refusal)));
    }
    return problems;
}

// Expects a recipient that is neither enforced nor usable, as RunChecked makes sure before the
// call. The jobs go through one by one because each source may fail for a reason of its own.
RunSummary Session::RunUnusable(const std::vector<Job>& jobs, const Checked& recipients,
                                const CheckedRecipient& recipient, const RunControl& control)
{
    // A source that cannot be opened is reported before a certificate that
    // cannot be used, as the engine's one call reports them; the target is
    // never touched.
    const std::vector<const Recipient*> recorded = DistinctRecipients(recipients);
    RunSummary summary;
    summary.recipientRefusal = recipient.RefusalWith({});
    summary.outcomes.resize(jobs.size());
    EncryptOptions options;
    options.cancel = control.cancel;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        JobOutcome& outcome = summary.outcomes[i];
        // When loading the certificate was itself cancelled, each job takes over that result and
        // no source is tried.
        if (recipient.load().result.status == Status::Cancelled) {
            static_cast<Result&>(outcome.result) = recipient.load().result;
        } else {
            outcome.result = EncryptForLoad(SourceFile{jobs[i].source}, TargetFile{jobs[i].target},
                                            recipient.load(), options);
            // The certificate is named only if the message is the one from loading it. A message
            // about the source differs from that and stays as it is.
            if (recipients.size() > 1 &&
                outcome.result.message == recipient.load().result.message) {
                outcome.result.message = NamingCertificate(recipient, outcome.result.message);
            }
        }
        outcome.recordProblem = m_recorder.Record(
            jobs[i], recorded, outcome.result, control.keyTransport,
            RecordedReason(outcome.result.status, recipient.source().certificatePath.empty()));
        // Called after Record, so that the receiver finds recordProblem already filled in.
        if (control.finished) {
            control.finished(i, outcome);
        }
    }
    return summary;
}

// Gives each job the same refusal without looking at its source or target. The recipients may be
// empty; the record is then made without one.
RunSummary Session::RunRefused(const std::vector<Job>& jobs, const Checked& recipients,
                               const Refusal& refusal, const RunControl& control)
{
    const std::vector<const Recipient*> recorded = DistinctRecipients(recipients);
    RunSummary summary;
    summary.recipientRefusal = refusal;
    summary.outcomes.resize(jobs.size());
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        JobOutcome& outcome = summary.outcomes[i];
        static_cast<Result&>(outcome.result) = refusal.result;
        outcome.recordProblem = m_recorder.Record(jobs[i], recorded, outcome.result,
                                                  control.keyTransport, RecordedReason(refusal));
        if (control.finished) {
            control.finished(i, outcome);
        }
    }
    return summary;
}

} // namespace parcelock::session
