#pragma once
// The engine's entry points report every failure as a result and one message;
// what the standard library throws (no memory, no thread) is turned into one.

#include <cxxabi.h>

#include <string>

namespace parcelock {

// The message for the exception being handled: message 10 when memory ran
// out, message 14 with the exception's text for anything else.
std::string MessageForCurrentException();

// Runs body and returns its result; when it throws, 0 with the message.
// Objects body owns (a temporary file above all) are released by unwinding.
template <typename Body>
int GuardExceptions(std::string& message, Body&& body)
{
    try {
        return body();
    } catch (abi::__forced_unwind&) {
        throw; // a cancelled thread must keep unwinding
    } catch (...) {
        message = MessageForCurrentException();
        return 0;
    }
}

// Test-only points where a test makes a run throw; nothing else sets them.
namespace fault_seam {
inline void (*afterCertificateRead)() = nullptr;
inline void (*afterDestinationCreated)() = nullptr;

inline void Reach(void (*point)())
{
    if (point != nullptr) {
        point();
    }
}
} // namespace fault_seam

} // namespace parcelock
