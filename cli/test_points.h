#pragma once
// The command line's test points (base/test_point.h) in a run of parcelock-encrypt.

#include "base/test_point.h"

namespace parcelock::test_point {

// Reached once a file's encryption has returned, its target committed or not.
inline void (*afterEncrypt)() = nullptr;
// Reached when the run has settled its exit status, just before main returns.
inline void (*beforeExit)() = nullptr;

} // namespace parcelock::test_point
