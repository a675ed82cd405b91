#pragma once
// The engine's test points (base/test_point.h): where a test makes a run
// throw, waits, or stops the process.

#include "base/test_point.h"

namespace parcelock::test_point {

inline void (*afterCertificateRead)() = nullptr;
inline void (*afterDestinationCreated)() = nullptr;
// After a chunk short of the end is encrypted, written (or handed to the
// writing thread) and, the first time, reported: the run is surely mid-way,
// its target not yet named.
inline void (*midRun)() = nullptr;
// After the target is written and flushed, just before it takes its name.
inline void (*beforeCommit)() = nullptr;

} // namespace parcelock::test_point
