#pragma once

#include <QString>

#include <cstdint>

namespace parcelock {

// "1.23 sek", "10 sek", "1:05 min": the time a run took, as the summary shows
// it. From a minute on, whole seconds, the seconds in two digits. Always with a
// full stop, whatever the user's locale.
QString FormatElapsedTime(std::uint32_t milliseconds);

// Milliseconds from a monotonic clock, wrapping like a 32-bit tick counter;
// differences of two readings are right across the wrap.
std::uint32_t TickCount();

} // namespace parcelock
