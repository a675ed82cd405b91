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
    const ElapsedCase cases[] = {
        {0, "0.00 sek"},      {1234, "1.23 sek"},    {9994, "9.99 sek"},
        {9996, "10.00 sek"},  {10000, "10 sek"},     {10499, "10 sek"},
        {59600, "60 sek"},    {60000, "1:0 min"},    {61000, "1:1 min"},
        {119600, "1:60 min"}, {3725000, "62:5 min"}, {4294967295u, "71582:47 min"},
    };
    for (const ElapsedCase& c : cases) {
        EXPECT_EQ(FormatElapsedTime(c.milliseconds), c.text) << c.milliseconds;
    }
}

} // namespace
} // namespace parcelock
