#include "elapsed_time.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace parcelock {

namespace {

// printf's "%.Nf" without its dependence on the C locale.
std::string Fixed(double value, int decimals)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string FormatElapsedTime(std::uint32_t milliseconds)
{
    const double seconds = static_cast<double>(milliseconds) / 1000.0;
    if (seconds < 10) {
        return Fixed(seconds, 2) + " sek";
    }
    if (seconds < 60) {
        return Fixed(seconds, 0) + " sek";
    }
    // Rounded once, before the split, so the seconds never read 60.
    const long long whole = std::llround(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld min", whole / 60, whole % 60);
    return buffer;
}

std::uint32_t TickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace parcelock
