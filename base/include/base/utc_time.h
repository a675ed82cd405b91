#pragma once
// Moments kept as seconds since 1970 written as UTC text, one way for every
// layer: the known recipients' file, the warnings and the --check report.

#include <cstdint>
#include <optional>
#include <string>

namespace parcelock {

// "2026-12-18" for the day of seconds, in UTC; nothing for a moment that the
// calendar cannot hold.
std::optional<std::string> UtcDay(std::int64_t seconds);

// "2026-12-18T07:59:35Z"; nothing for a moment that the calendar cannot hold.
std::optional<std::string> UtcMoment(std::int64_t seconds);

} // namespace parcelock
