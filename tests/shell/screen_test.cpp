// Where the 640x480 frame sits on a screen of any size: the largest whole scale that fits, centred.
#include <gtest/gtest.h>

#include "shell/screen.h"

struct PlacementCase {
    int width, height;    // the screen
    int scale, left, top; // what place_frame must say
};

const PlacementCase PLACEMENT_CASES[] = {
    {640, 480, 1, 0, 0},       // the game's own size
    {1024, 768, 1, 192, 144},  // centred at 1x
    {1366, 768, 1, 363, 144},  // a laptop: too short for 2x
    {1280, 959, 1, 320, 239},  // a pixel short of 2x
    {1280, 960, 2, 0, 0},      // exactly 2x
    {1920, 1080, 2, 320, 60},  // the height decides
    {2560, 1440, 3, 320, 0},   // 3x, no room above or below
    {3840, 2160, 4, 640, 120}, // 4K
    {2560, 480, 1, 960, 0},    // wide but short: the height decides
    {639, 480, 0, 0, 0},       // too small for the frame at all
};

TEST(PlaceFrame, TakesTheLargestWholeScaleThatFitsAndCentresThePicture) {
    for (const PlacementCase &c : PLACEMENT_CASES) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Placement p = place_frame(c.width, c.height);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
    }
}
