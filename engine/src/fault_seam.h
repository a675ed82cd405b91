#pragma once
// Test-only points of a run, where a test makes it throw, waits, or stops the
// process; the shipped programs never set them.

namespace parcelock::fault_seam {

inline void (*afterCertificateRead)() = nullptr;
inline void (*afterDestinationCreated)() = nullptr;
// After a chunk short of the end is encrypted, written (or handed to the
// writing thread) and, the first time, reported: the run is surely mid-way,
// its target not yet named.
inline void (*midRun)() = nullptr;
// After the target is written and flushed, just before it takes its name.
inline void (*beforeCommit)() = nullptr;

inline void Reach(void (*point)())
{
    if (point != nullptr) {
        point();
    }
}

} // namespace parcelock::fault_seam
