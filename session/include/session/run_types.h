#pragma once
// The data a run's checks hand the program and the program's answers: typed
// refusals, the questions only a person may answer, and the jobs.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "session/target_check.h"

namespace parcelock::session {

// One file to encrypt.
struct Job {
    std::string source;
    std::string target;
};

enum class RefusalKind {
    DefaultsUnusable,    // a file of defaults is there but cannot be used
    CertificateUnusable, // the certificate could not be found, read or used
    NotPinned,           // not the administrator's certificate
    FilesUnusable,       // a file the recipient check needs cannot be used
    RecipientChanged,    // a known source's certificate changed, and no one agreed
    CannotCompare,       // the source's entry cannot be read, and no one agreed
    NotValidToday,       // expired or not yet valid, and no one agreed
    Target,              // the target's name may not be written (target says why)
    // The administrator's enforcement: a value of it cannot be read (every
    // run stops), a choice outside what it allows, a recipient of the
    // user's where only the administrator's may be, an RSA key too short.
    EnforcementUnreadable,
    NotAllowed,
    RecipientNotAllowed,
    KeyTooShort,
};

// Why a run or a job does not go on; result holds the engine's status and
// the English message a record keeps (lines with line feeds).
struct Refusal {
    RefusalKind kind = RefusalKind::CertificateUnusable;
    TargetCheck target = TargetCheck::Free; // for RefusalKind::Target
    Result result;
    // No certificate file was named: the start folder was searched for one.
    bool fromStartFolder = false;
};

enum class QuestionKind {
    ReplaceTarget,    // the target exists: replace it?
    RecipientChanged, // use the changed certificate of a known source?
    CannotCompare,    // use a certificate whose remembered entry cannot be read?
    NotValidToday,    // use a certificate that has expired or is not valid yet?
};

struct Question {
    QuestionKind kind = QuestionKind::ReplaceTarget;
    std::size_t job = 0; // ReplaceTarget: the job's index
};

// How an existing target may be replaced.
enum class ReplaceAnswer {
    No,
    AsChecked, // only the file under the name when the run began (held open till its commit)
    Any,       // whatever regular file holds the name at the commit
};

// A person's answers (the command line's options).
struct Answers {
    ReplaceAnswer replace = ReplaceAnswer::No;
    bool acceptRecipient = false; // RecipientChanged and CannotCompare
    bool useOutsideDates = false; // NotValidToday
};

} // namespace parcelock::session
