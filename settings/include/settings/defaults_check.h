#pragma once
// What the administrator's files of defaults hold that the programs do not
// read: a misspelt key or section would otherwise silently mean no pin or no
// default. Standard library only, shared by both programs, which say it once
// a start.

#include <string>
#include <vector>

namespace parcelock {

// One line of English per thing not understood, in file and line order:
//   "/etc/parcelock/Parcelock.INI line 3: unknown key RecipientFingerprnt in section [System]"
//   "/etc/parcelock/Parcelock.INI line 1: unknown section [Sytem]"
//   "... line 7: a second section [System], which is not read"
//   "... line 2: key CertificateFile outside any section"
//   "... line 4: not a key=value line: RecipientFingerprint 3F:2A"
// Files that are missing, or there but unusable (which stops a run anyway),
// give none.
std::vector<std::string> UnknownDefaultsSettings(const std::vector<std::string>& defaultFiles);

} // namespace parcelock
