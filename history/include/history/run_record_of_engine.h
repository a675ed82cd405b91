#pragma once
// A run's record from what the engine said: the one place where the session
// turns an encryption's outcome into the history's line and the --json line.

#include "engine/engine.h"
#include "history/run_record.h"

namespace parcelock {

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
