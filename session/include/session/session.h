#pragma once
// One program's encryption runs, everything but asking a person: the checks
// before a run (files of defaults, the recipient, each job's target) give
// typed refusals and the questions only a person may answer; the run takes
// the answers, encrypts each job for the checked recipient (or recipients:
// one file that each of them can open) on worker threads, stoppable, with
// progress, records every job's outcome whatever it is, and remembers each
// recipient for its source once output was written.
//
// Order of a program's calls: CheckDefaults, CheckRecipient, CheckJobs (any
// time before the run), then Run; RefuseJobs records jobs that a program
// stops itself before the run (a target refused up front).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "session/checked_recipient.h"
#include "session/program_setup.h"
#include "session/run_recorder.h"
#include "session/run_types.h"

namespace parcelock::session {

// The checks of a list of jobs with the answers given so far.
struct JobsCheck {
    // A refusal for each job that may not run (empty: it may), by index.
    std::vector<std::optional<Refusal>> refusals;
    // ReplaceTarget for each job whose target exists, unless already answered.
    std::vector<Question> questions;
    bool allFree() const;
};

// One job's end.
struct JobOutcome {
    EncryptResult result;
    // A target refused before the engine began, or by its commit; Free else.
    TargetCheck target = TargetCheck::Free;
    bool started = false;      // the engine was called for it
    std::string recordProblem; // empty when the history line was written
};

struct RunControl {
    ContentCipherKind cipher = ContentCipherKind::TripleDesCbc;
    KeyTransport keyTransport = KeyTransport::RsaPkcs1v15;
    // When it becomes true, the running jobs stop at their next chunk and
    // the jobs not begun end as cancelled.
    const std::atomic<bool>* cancel = nullptr;
    unsigned jobs = 0; // at most this many at once; 0: one per core
    // On a worker's thread: bytes done of a job so far, and its size.
    std::function<void(std::size_t job, std::uint64_t done, std::uint64_t total)> progress;
    // On a worker's thread, as soon as the engine returned for a job, before
    // its record (the command line's test points).
    std::function<void(std::size_t job)> encrypted;
    // On a worker's thread, once a job is recorded.
    std::function<void(std::size_t job, const JobOutcome& outcome)> finished;
};

struct RunSummary {
    std::vector<JobOutcome> outcomes; // by job
    std::size_t succeeded = 0;
    // Set when the run did not go on for the recipient: every job refused.
    std::optional<Refusal> recipientRefusal;
    bool remembered = false;                   // every recipient was remembered for its source
    std::string rememberWarning;               // why one could not be, a line each
    std::vector<std::string> rememberProblems; // the same, each the reason alone
};

class Session {
public:
    Session(ProgramSetup setup, RecordSinks sinks = {});

    const ProgramSetup& setup() const { return m_setup; }

    // A file of defaults that is there but cannot be used could name another
    // recipient or a pin: no run may go on.
    std::optional<Refusal> CheckDefaults() const;
    // Loads and judges the recipient once; now: seconds since the epoch.
    CheckedRecipient CheckRecipient(const RecipientSource& source,
                                    const std::atomic<bool>* cancel = nullptr,
                                    std::int64_t now = CurrentTime()) const;
    // Each job's target as the answers stand.
    JobsCheck CheckJobs(const std::vector<Job>& jobs, const Answers& answers) const;

    // Records each job as ended with refusal (what a program stopped before
    // its run), naming the key transport the run would have used. A refused
    // target's folder is cleared of what killed runs left. By job, why its
    // history line could not be written (empty when it was).
    std::vector<std::string> RefuseJobs(const std::vector<Job>& jobs, const Recipient* recipient,
                                        const Refusal& refusal, KeyTransport transport);
    // The same for a run for several recipients (see DistinctRecipients).
    std::vector<std::string> RefuseJobs(const std::vector<Job>& jobs,
                                        std::span<const Recipient* const> recipients,
                                        const Refusal& refusal, KeyTransport transport);

    // Runs the jobs for the recipient as it was checked (never read again)
    // with the answers, and records every job. What the administrator's
    // enforcement refuses (the choices, then the recipient) refuses every job.
    RunSummary Run(const std::vector<Job>& jobs, const CheckedRecipient& recipient,
                   const Answers& answers, const RunControl& control);
    // The same for several recipients, each checked for its own source: any
    // one refused refuses the run (see RecipientsRefusal). Recipients with
    // one fingerprint get a single place in each file.
    RunSummary Run(const std::vector<Job>& jobs, std::span<const CheckedRecipient> recipients,
                   const Answers& answers, const RunControl& control);

    static std::int64_t CurrentTime();

private:
    using Checked = std::vector<const CheckedRecipient*>;

    RunSummary RunChecked(const std::vector<Job>& jobs, const Checked& recipients,
                          const Answers& answers, const RunControl& control);
    RunSummary RunUnusable(const std::vector<Job>& jobs, const Checked& recipients,
                           const CheckedRecipient& recipient, const RunControl& control);
    RunSummary RunRefused(const std::vector<Job>& jobs, const Checked& recipients,
                          const Refusal& refusal, const RunControl& control);

    ProgramSetup m_setup;
    RunRecorder m_recorder;
};

// Why a run for these recipients may not go on; nothing when it may. The
// first that the enforcement refuses or that cannot be used, else the first
// that RefusalWith refuses; no recipient at all cannot be used.
std::optional<Refusal> RecipientsRefusal(std::span<const CheckedRecipient> recipients,
                                         const Answers& answers);

// The recipients a file is made for, as far as each was read: one of each
// fingerprint, in order.
std::vector<const Recipient*>
DistinctRecipients(std::span<const CheckedRecipient* const> recipients);

// The refusal of one job's target, in the words of program.
Refusal TargetRefusal(Program program, const Job& job, TargetCheck check);

} // namespace parcelock::session
