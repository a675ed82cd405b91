#pragma once
// Test-only points in a run of parcelock-encrypt, in the manner of the
// engine's fault seam: a test build sets them, the shipped program never does.

namespace parcelock::cli::test_hook {

// Reached once a file's encryption has returned, its target committed or not.
inline void (*afterEncrypt)() = nullptr;
// Reached when the run has settled its exit status, just before main returns.
inline void (*beforeExit)() = nullptr;

inline void Reach(void (*point)())
{
    if (point != nullptr) {
        point();
    }
}

} // namespace parcelock::cli::test_hook
