#pragma once
// Test points: places in a run where a test program steps in (makes it throw,
// waits, stops the process) or values it points elsewhere. Every layer
// declares its own in namespace parcelock::test_point, as function pointers
// or values that the shipped programs never change; a point left unset costs
// one comparison.

#include <string>

namespace parcelock::test_point {

inline void Reach(void (*point)())
{
    if (point != nullptr) {
        point();
    }
}

inline void Reach(void (*point)(const std::string&), const std::string& destination)
{
    if (point != nullptr) {
        point(destination);
    }
}

} // namespace parcelock::test_point
