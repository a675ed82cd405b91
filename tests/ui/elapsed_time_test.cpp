/*
 * Pins the text of FormatElapsedTime where its form changes: hundredths below ten seconds, whole
 * seconds below a minute, then minutes and seconds, with no hours.
 */
#include <gtest/gtest.h>

#include "ui/elapsed_time.h"

namespace parcelock {
namespace {

struct ElapsedCase {
    std::uint32_t milliseconds;
    const char* text;
};

TEST(ElapsedTimeTest, Texts)
{
    // The form follows the unrounded value, so 9996 gives "10.00 sek" but 10000 gives "10 sek".
    const ElapsedCase cases[] = {
        {0, "0.00 sek"},       {1234, "1.23 sek"},     {9994, "9.99 sek"},
        {9996, "10.00 sek"},   {10000, "10 sek"},      {10499, "10 sek"},
        {59600, "60 sek"},     {59999, "60 sek"},      {60000, "1:00 min"},
        {61000, "1:01 min"},   {65000, "1:05 min"},    {69499, "1:09 min"},
        {69500, "1:10 min"},   {119499, "1:59 min"},   {119600, "2:00 min"},
        {600000, "10:00 min"}, {3725000, "62:05 min"}, {4294967295u, "71582:47 min"},
    };
    for (const ElapsedCase& c : cases) {
        EXPECT_EQ(FormatElapsedTime(c.milliseconds), c.text) << c.milliseconds;
    }
}

} // namespace
} // namespace parcelock
