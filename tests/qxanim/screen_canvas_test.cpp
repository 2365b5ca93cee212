// The canvas a screen is drawn on: the logical screen, or the frames'
// extent where the screen has no pixels; a screen with pixels is kept,
// cutting the frames outside it.
#include <gtest/gtest.h>

#include "screen_canvas.h"

TEST(ScreenCanvas, AScreenWithoutPixelsGrowsToTheFramesExtent) {
    struct Case {
        int64_t width, height, right, bottom, canvasWidth, canvasHeight;
    };
    const Case cases[] = {
        {10, 8, 30, 20, 10, 8},   // frames outside a screen with pixels are cut
        {0, 8, 30, 5, 30, 8},     // no width: the extent, never smaller than the screen
        {10, 0, 4, 20, 10, 20},
        {0, 0, 0, 0, 0, 0},       // nothing anywhere
        {1056, 0, 1056, 32, 1056, 32},
    };
    for (const Case &c : cases) {
        const qxanim::detail::CanvasSize size = qxanim::detail::canvasSize(c.width, c.height, c.right, c.bottom);
        EXPECT_EQ(size.width, c.canvasWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.canvasHeight) << c.width << " x " << c.height;
    }
}
