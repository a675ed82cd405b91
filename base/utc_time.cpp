/*
 * Writes seconds since 1970 as UTC text; both public functions share one helper and differ only in
 * the format they pass.
 */
#include "base/utc_time.h"

#include <ctime>

namespace parcelock {
namespace {

std::optional<std::string> UtcText(std::int64_t seconds, const char* format)
{
    const auto when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = {};
    // gmtime_r fails when the year does not fit its int field, and strftime returns 0 when the
    // text does not fit the buffer.
    if (::gmtime_r(&when, &parts) == nullptr ||
        std::strftime(text, sizeof text, format, &parts) == 0) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace

std::optional<std::string> UtcDay(std::int64_t seconds)
{
    return UtcText(seconds, "%Y-%m-%d");
}

std::optional<std::string> UtcMoment(std::int64_t seconds)
{
    return UtcText(seconds, "%Y-%m-%dT%H:%M:%SZ");
}

} // namespace parcelock
