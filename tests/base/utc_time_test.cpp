// Moments written as UTC text: the known recipients' file and the warnings read
// them back and compare them, so the day must not shift with the local zone and a
// moment past the calendar must say so instead of printing a wrong date.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "base/utc_time.h"

namespace parcelock {
namespace {

TEST(UtcTimeTest, DayAndMomentInUtcWhateverTheZone)
{
    const char* const before = std::getenv("TZ");
    const std::optional<std::string> zone =
        before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("TZ", "Pacific/Kiritimati", 1); // UTC+14: the local day is already the next
    ::tzset();
    const struct {
        std::int64_t seconds;
        std::optional<std::string> day;
        std::optional<std::string> moment;
    } cases[] = {
        {0, "1970-01-01", "1970-01-01T00:00:00Z"},
        {-1, "1969-12-31", "1969-12-31T23:59:59Z"},
        {1797551999, "2026-12-17", "2026-12-17T23:59:59Z"},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(UtcDay(c.seconds), c.day);
        EXPECT_EQ(UtcMoment(c.seconds), c.moment);
    }
    if (zone) {
        ::setenv("TZ", zone->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace
} // namespace parcelock
