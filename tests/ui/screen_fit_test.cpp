// Fitting a window onto the free area of its screen, frame included.

#include "ui/screen_fit.h"

#include <gtest/gtest.h>

namespace parcelock {
namespace {

TEST(FitClientRectTest, ShrinksAndMovesTheWindowTheShortestWayOntoTheScreen)
{
    // A frame of a 20-pixel title bar and 2-pixel borders.
    const QMargins frame(2, 20, 2, 2);
    const QRect screen(0, 0, 640, 400);
    const struct {
        const char* name;
        QRect client;
        QRect available;
        QRect fitted;
    } cases[] = {
        {"FitsAndStays", {100, 50, 300, 200}, screen, {100, 50, 300, 200}},
        {"FitsExactly", {2, 20, 636, 378}, screen, {2, 20, 636, 378}},
        {"TooWideAndTooTall", {-45, 80, 730, 640}, screen, {2, 20, 636, 378}},
        {"OffTheRight", {500, 50, 300, 200}, screen, {338, 50, 300, 200}},
        {"OffTheBottom", {100, 300, 300, 200}, screen, {100, 198, 300, 200}},
        {"TitleBarAboveTheTop", {100, 5, 300, 200}, screen, {100, 20, 300, 200}},
        {"OffTheLeft", {-200, 50, 300, 200}, screen, {2, 50, 300, 200}},
        // A panel takes the screen's top; a second screen lies to the right.
        {"BelowAPanel", {100, 10, 300, 200}, {0, 30, 640, 370}, {100, 50, 300, 200}},
        {"OnASecondScreen", {1500, 700, 300, 200}, {1280, 0, 1920, 1080}, {1500, 700, 300, 200}},
        {"FromAScreenThatIsGone",
         {3500, 1500, 300, 200},
         {1280, 0, 1920, 1080},
         {2898, 878, 300, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect fitted = FitClientRect(c.client, frame, c.available);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_TRUE(c.available.contains(fitted.marginsAdded(frame)));
    }
}

TEST(FitClientRectTest, AScreenSmallerThanTheFrameStillShowsTheTitleBar)
{
    const QRect fitted = FitClientRect({50, 50, 300, 200}, {2, 20, 2, 2}, {0, 0, 10, 10});
    EXPECT_EQ(fitted.topLeft(), QPoint(2, 20));
    EXPECT_EQ(fitted.size(), QSize(6, 1)); // what room is left, and never nothing
}

} // namespace
} // namespace parcelock
