// Where the 640x480 frame sits on a screen of any size: the largest whole scale that fits,
// centred; and the scaled copy of the frame to that screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>

#include "shell/screen.h"
#include "shell/shell.h"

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

// The scaled copy, on screens in memory at each depth a desktop has and each whole scale: every
// screen pixel is held against the frame scaled here, pixel by pixel.
struct ScaledCopy : testing::TestWithParam<std::tuple<int, int>> {
    static constexpr int LEFT = 3, TOP = 2;  // black margins: odd, so an offset shows
    static constexpr int UNTOUCHED = 0x5a5a; // painted on the screen to see what was not written
    BITMAP *game_screen = nullptr;
    int game_width = 0, game_height = 0;
    int depth = 0, scale = 0;

    void SetUp() override {
        std::tie(depth, scale) = GetParam();
        game_screen = screen;
        game_width = gfx_driver->w;
        game_height = gfx_driver->h;
        gfx_driver->w = SCREEN_WIDTH * scale + 2 * LEFT;
        gfx_driver->h = SCREEN_HEIGHT * scale + 2 * TOP;
        screen = create_bitmap_ex(depth, gfx_driver->w, gfx_driver->h);
        ASSERT_NE(screen, nullptr);
        clear_to_color(screen, UNTOUCHED);
        make_frame();
        ASSERT_NE(frame, screen);
    }
    void TearDown() override {
        destroy_bitmap(screen);
        screen = frame = game_screen;
        gfx_driver->w = game_width;
        gfx_driver->h = game_height;
    }

    // A frame pixel that differs from its neighbours and across rows, in every colour bit.
    static uint16_t pattern(int x, int y, int seed) { return uint16_t(x * 40503 + y * 977 + seed); }
    void paint_frame_rows(int from, int to, int seed) {
        for (int y = from; y < to; y++)
            for (int x = 0; x < SCREEN_WIDTH; x++)
                reinterpret_cast<uint16_t *>(frame->line[y])[x] = pattern(x, y, seed);
    }

    // Screen pixels that are not what they should be: the frame's scaled pixel for rows of the
    // frame in [from, to), black round the picture when margins_black, and the untouched paint
    // everywhere else. The first few are described in *where.
    long wrong_pixels(int from, int to, bool margins_black, std::string *where) {
        long wrong = 0;
        for (int sy = 0; sy < screen->h; sy++)
            for (int sx = 0; sx < screen->w; sx++) {
                int x = (sx - LEFT) / scale, y = (sy - TOP) / scale;
                bool inside = sx >= LEFT && sy >= TOP && x < SCREEN_WIDTH && y < SCREEN_HEIGHT;
                int got = getpixel(screen, sx, sy);
                bool right;
                if (inside && y >= from && y < to) {
                    int c = getpixel(frame, x, y);
                    // At 15 bits the screen keeps 5 bits of green where the frame has 6.
                    right = abs(getr_depth(depth, got) - getr16(c)) < 8 &&
                            abs(getg_depth(depth, got) - getg16(c)) < 8 &&
                            abs(getb_depth(depth, got) - getb16(c)) < 8;
                } else if (!inside && margins_black) {
                    right = got == 0;
                } else {
                    right = got == UNTOUCHED;
                }
                if (!right && wrong++ < 3)
                    *where += " (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
            }
        return wrong;
    }
};

TEST_P(ScaledCopy, CopiesTheWholeFrameThenOnlyWhatChangedAndAllOfItAfterASwitchBack) {
    std::string where;
    // The first frame: the whole picture, black round it.
    paint_frame_rows(0, SCREEN_HEIGHT, 0);
    show_frame();
    EXPECT_EQ(wrong_pixels(0, SCREEN_HEIGHT, true, &where), 0) << "the whole frame:" << where;

    // A band of rows changed, first and last rows included: those rows alone are written.
    for (auto [from, to] : {std::pair{0, 1}, std::pair{100, 137}, std::pair{479, 480}}) {
        clear_to_color(screen, UNTOUCHED);
        paint_frame_rows(from, to, from + 1);
        show_frame();
        where.clear();
        EXPECT_EQ(wrong_pixels(from, to, false, &where), 0)
            << "rows " << from << " to " << to - 1 << " changed:" << where;
    }

    // Nothing changed: nothing is written.
    clear_to_color(screen, UNTOUCHED);
    show_frame();
    where.clear();
    EXPECT_EQ(wrong_pixels(0, 0, false, &where), 0) << "nothing changed:" << where;

    // Switched back to, the screen may be empty: the whole frame again, on black.
    screen_came_back();
    show_frame();
    where.clear();
    EXPECT_EQ(wrong_pixels(0, SCREEN_HEIGHT, true, &where), 0) << "after a switch back:" << where;
}

INSTANTIATE_TEST_SUITE_P(EachDepthAndScale, ScaledCopy,
                         testing::Combine(testing::Values(15, 16, 24, 32),
                                          testing::Values(1, 2, 3, 4)),
                         [](const testing::TestParamInfo<std::tuple<int, int>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "bit_x" +
                                    std::to_string(std::get<1>(info.param));
                         });
