#pragma once
// The engine's entry points report every failure as a result; what the
// standard library throws (no memory, no thread) is turned into one.

#include <cxxabi.h>

#include "engine/engine.h"

namespace parcelock {

// The result for the exception being handled: OutOfMemory when memory ran
// out, Internal with the exception's text for anything else.
Result ResultForCurrentException();

// Runs body and returns its result; when it throws, a result R holding the
// exception's failure. Objects body owns (a temporary file above all) are
// released by unwinding.
template <typename R, typename Body>
R GuardExceptions(Body&& body)
{
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw; // a cancelled thread must keep unwinding
    } catch (...) {
        R failed{};
        static_cast<Result&>(failed) = ResultForCurrentException();
        return failed;
    }
}

} // namespace parcelock
