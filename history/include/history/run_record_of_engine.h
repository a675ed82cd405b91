#pragma once
// A run's record from what the engine said: the one place where both programs
// turn an encryption's outcome into the history's line and the --json line.

#include "engine/engine.h"
#include "history/run_record.h"

namespace parcelock {

// A run's result with the recipient it was for.
struct RecordedEncryption {
    EncryptResult result;
    Recipient recipient; // as far as it could be read; empty when not at all
    // Set by a caller that appended the run to the history where it ran:
    // whether it did, and why not.
    bool recorded = false;
    std::string recordProblem;
};

// EncryptForLoad, keeping the recipient for the record: its certificate is
// used as it was read, never read again; one that could not be used fails the
// run with the load's reason, after a source that cannot be opened.
RecordedEncryption EncryptLoaded(const SourceFile& source, const TargetFile& target,
                                 const RecipientLoad& load, const EncryptOptions& options = {});

// program: kProgramWindow or kProgramCommandLine. source and target as the run
// was given them; they are recorded absolute, against the current folder.
// recipient: the certificate the run used, nullptr when none could be loaded.
RunRecord RecordOfRun(const char* program, const SourceFile& source, const TargetFile& target,
                      const Recipient* recipient, const EncryptResult& result);
// The same for a run that ended before the engine encrypted anything: a
// certificate that could not be used, a target refused up front.
RunRecord RecordOfRun(const char* program, const SourceFile& source, const TargetFile& target,
                      const Recipient* recipient, const Result& result);

} // namespace parcelock
