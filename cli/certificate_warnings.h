#pragma once
// What is doubtful about a recipient certificate that still encrypts: dates
// it is not valid on, and an RSA key too short. The run goes on after them.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace parcelock::cli {

// One line each (no line feed, no program name) for the certificate at time
// now (seconds since the epoch, UTC); none for a sound certificate.
std::vector<std::string> CertificateWarnings(const Recipient& recipient, std::int64_t now);

// The day of a time, UTC, as yyyy-mm-dd.
std::string IsoDate(std::int64_t time);

} // namespace parcelock::cli
