#pragma once
// "Lagre logg...": the copy of the mirror file under the name the user chose.

#include <string>

namespace parcelock {

// Copies the mirror file to target whole, through the one atomic writer: a
// failure leaves an older file as it was, and a link standing at target is
// replaced, never written through. The mirror is read only when it is a regular file and no link.
// On failure, error holds the system's reason.
bool SaveLogCopy(const std::string& mirror, const std::string& target, std::string& error);

} // namespace parcelock
