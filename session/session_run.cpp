// The run itself: the jobs on worker threads, each recorded as it ends.

#include <atomic>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "base/agreed_target.h"
#include "base/temporary_files.h"
#include "session/enforced_choices.h"
#include "session/failure_sentence.h"
#include "session/session.h"

namespace parcelock::session {
namespace {

struct Work {
    Work(Program programIn, const std::vector<Job>& jobsIn,
         std::vector<const Recipient*> recordedIn, const Answers& answersIn,
         const RunControl& controlIn, RunRecorder& recorderIn, std::vector<JobOutcome>& outcomesIn)
        : program(programIn), jobs(jobsIn), recorded(std::move(recordedIn)), answers(answersIn),
          control(controlIn), recorder(recorderIn), outcomes(outcomesIn)
    {
        for (const Recipient* recipient : recorded) {
            recipients.push_back(*recipient);
        }
    }

    const Program program;
    const std::vector<Job>& jobs;
    // One of each fingerprint: what each file is made for, and recorded with.
    const std::vector<const Recipient*> recorded;
    std::vector<Recipient> recipients;
    const Answers& answers;
    const RunControl& control;
    RunRecorder& recorder;
    std::vector<JobOutcome>& outcomes;
    // With ReplaceAnswer::AsChecked, what held each target's name when the run
    // began: only that file is replaced, never one the run wrote itself (two
    // sources "A" and "a" on a file system that ignores case), nor one that
    // came meanwhile. Held open till the end, so that FUSE keeps its inode.
    std::vector<AgreedTarget> agreed;
    std::vector<bool> existed;
    SecondCore secondCore = SecondCore::Decide;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> succeeded{0};
};

EncryptResult Failure(Status status, std::string message)
{
    EncryptResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

EncryptOptions OptionsFor(Work& work, std::size_t index)
{
    EncryptOptions options;
    options.cancel = work.control.cancel;
    options.cipher = work.control.cipher;
    options.keyTransport = work.control.keyTransport;
    options.secondCore = work.secondCore;
    if (work.answers.replace == ReplaceAnswer::Any) {
        options.replace = Replace::Always();
    } else if (work.answers.replace == ReplaceAnswer::AsChecked && work.existed[index]) {
        options.replace = Replace::Only(work.agreed[index].id());
    }
    if (work.control.progress) {
        options.progress = [&work, index](std::uint64_t done, std::uint64_t total) {
            work.control.progress(index, done, total);
        };
    }
    return options;
}

// One job: its target checked again (an earlier job may have taken the
// name), then the engine.
void EncryptOne(Work& work, std::size_t index, JobOutcome& outcome)
{
    const Job& job = work.jobs[index];
    const bool replace = work.answers.replace != ReplaceAnswer::No;
    const TargetCheck check = CheckTarget(job.source, job.target, replace);
    if (check != TargetCheck::Free) {
        RemoveStaleTemporariesBeside(job.target); // what killed runs left there
        const Refusal refusal = TargetRefusal(work.program, job, check);
        outcome.target = check;
        outcome.result = Failure(refusal.result.status, refusal.result.message);
        return;
    }
    outcome.started = true;
    outcome.result = Encrypt(SourceFile{job.source}, TargetFile{job.target},
                             std::span<const Recipient>(work.recipients), OptionsFor(work, index));
    if (work.control.encrypted) {
        work.control.encrypted(index);
    }
    TargetCheck refused = TargetCheckOf(outcome.result.status);
    if (refused == TargetCheck::Taken && replace) {
        refused = TargetCheck::Appeared; // allowed to replace, yet nothing was there at the check
    }
    if (refused != TargetCheck::Free) {
        // Something took the name while the run worked: as if it had been there at the start.
        // The window keeps the engine's words, which name no option.
        outcome.target = refused;
        if (work.program == Program::CommandLine) {
            outcome.result.message = TargetRefusedText(job.source, job.target, refused);
        }
    }
}

// A target refused before the engine began is told as the check's refusal;
// everything else by the engine's status.
std::string_view JobReason(const JobOutcome& outcome)
{
    if (!outcome.started && outcome.target != TargetCheck::Free) {
        return RecordedReason(
            Refusal{RefusalKind::Target, outcome.target, Result{StatusOf(outcome.target), {}}});
    }
    return RecordedReason(outcome.result.status, false);
}

void Finish(Work& work, std::size_t index)
{
    JobOutcome& outcome = work.outcomes[index];
    outcome.recordProblem = work.recorder.Record(work.jobs[index], work.recorded, outcome.result,
                                                 work.control.keyTransport, JobReason(outcome));
    if (outcome.result.ok()) {
        work.succeeded.fetch_add(1);
    }
    if (work.control.finished) {
        work.control.finished(index, outcome);
    }
}

// One worker: takes the next job not begun until none is left or the run is
// cancelled.
void EncryptJobs(Work& work)
{
    for (;;) {
        if (work.control.cancel != nullptr && work.control.cancel->load()) {
            return;
        }
        const std::size_t index = work.next.fetch_add(1);
        if (index >= work.jobs.size()) {
            return;
        }
        JobOutcome& outcome = work.outcomes[index];
        try {
            EncryptOne(work, index, outcome);
        } catch (const std::bad_alloc&) {
            outcome.result = Failure(Status::OutOfMemory, "Error. Out of memory.");
        } catch (const std::exception& error) {
            outcome.result = Failure(Status::Internal, std::string("Error. ") + error.what());
        }
        Finish(work, index);
    }
}

unsigned WorkerCount(unsigned jobs, std::size_t count)
{
    if (jobs == 0) {
        jobs = std::thread::hardware_concurrency();
    }
    if (jobs == 0) {
        jobs = 1;
    }
    return count < jobs ? static_cast<unsigned>(count) : jobs;
}

// Runs the workers: this thread is one of them, so a thread that cannot be
// made only lowers the number at once. Every thread is joined on return.
void RunWorkers(Work& work, unsigned count)
{
    std::vector<std::jthread> others;
    try {
        for (unsigned i = 1; i < count; ++i) {
            others.emplace_back(EncryptJobs, std::ref(work));
        }
    } catch (const std::system_error&) {
        // fewer workers, same work
    }
    EncryptJobs(work);
}

void HoldCheckedTargets(Work& work)
{
    work.agreed.resize(work.jobs.size());
    work.existed.assign(work.jobs.size(), false);
    if (work.answers.replace != ReplaceAnswer::AsChecked) {
        return;
    }
    for (std::size_t i = 0; i < work.jobs.size(); ++i) {
        struct stat status {};
        if (::lstat(work.jobs[i].target.c_str(), &status) == 0) {
            work.existed[i] = true;
            work.agreed[i] = AgreedTarget(work.jobs[i].target, AgreedTarget::Link::Itself);
        }
    }
}

// Each recipient for its own source; false when one could not be, with its
// reason in summary.
bool RememberAll(const std::vector<const CheckedRecipient*>& recipients, RunSummary& summary)
{
    bool all = true;
    for (const CheckedRecipient* recipient : recipients) {
        std::string problem;
        if (!recipient->Remember(problem)) {
            all = false;
            summary.rememberWarning += "the recipient could not be remembered: " + problem + "\n";
            summary.rememberProblems.push_back(problem);
        }
    }
    return all;
}

} // namespace

RunSummary Session::Run(const std::vector<Job>& jobs, const CheckedRecipient& recipient,
                        const Answers& answers, const RunControl& control)
{
    return RunChecked(jobs, Checked{&recipient}, answers, control);
}

RunSummary Session::Run(const std::vector<Job>& jobs, std::span<const CheckedRecipient> recipients,
                        const Answers& answers, const RunControl& control)
{
    Checked checked;
    for (const CheckedRecipient& recipient : recipients) {
        checked.push_back(&recipient);
    }
    return RunChecked(jobs, checked, answers, control);
}

RunSummary Session::RunChecked(const std::vector<Job>& jobs, const Checked& recipients,
                               const Answers& answers, const RunControl& control)
{
    if (const std::optional<Refusal> refused =
            ChoicesRefusal(m_setup, {control.cipher, control.keyTransport})) {
        return RunRefused(jobs, recipients, *refused, control);
    }
    if (recipients.empty()) {
        return RunRefused(jobs, recipients, *RecipientsRefusal({}, answers), control);
    }
    for (const CheckedRecipient* recipient : recipients) {
        if (recipient->enforced()) {
            return RunRefused(jobs, recipients, *recipient->enforced(), control);
        }
        if (!recipient->usable()) {
            return RunUnusable(jobs, recipients, *recipient, control);
        }
    }
    for (const CheckedRecipient* recipient : recipients) {
        if (const std::optional<Refusal> refusal = recipient->RefusalWith(answers)) {
            return RunRefused(jobs, recipients, *refusal, control);
        }
    }
    RunSummary summary;
    summary.outcomes.resize(jobs.size());
    Work work(m_setup.program, jobs, DistinctRecipients(recipients), answers, control, m_recorder,
              summary.outcomes);
    HoldCheckedTargets(work);
    const unsigned workers = WorkerCount(control.jobs, jobs.size());
    // A single job decides for itself; with fewer workers than cores each
    // job's writing may take a core of its own.
    if (jobs.size() > 1) {
        work.secondCore =
            workers < std::thread::hardware_concurrency() ? SecondCore::Use : SecondCore::Leave;
    }
    RunWorkers(work, workers);
    // The jobs a cancel kept from beginning end as cancelled, recorded too.
    for (std::size_t i = work.next.load(); i < jobs.size(); ++i) {
        summary.outcomes[i].result = Failure(Status::Cancelled, kCancelledMessage);
        Finish(work, i);
    }
    summary.succeeded = work.succeeded.load();
    if (summary.succeeded != 0) {
        summary.remembered = RememberAll(recipients, summary);
    }
    return summary;
}

} // namespace parcelock::session
