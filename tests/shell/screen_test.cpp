// Where the 640x480 frame sits on a screen of any size: a whole scale where that fills most of
// the screen, a fraction that fills it elsewhere, centred; and the scaled copy of the frame to
// that screen, by a whole number or through the filter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "shell/screen.h"
#include "shell/shell.h"

struct PlacementCase {
    int width, height;                      // the screen
    int scale, left, top, shown_w, shown_h; // what place_frame must say
};

const PlacementCase PLACEMENT_CASES[] = {
    {640, 480, 1, 0, 0, 640, 480},         // the game's own size
    {1024, 768, 0, 0, 0, 1024, 768},       // 1.6: a whole 1x would cover 62.5 % of the height
    {1366, 768, 0, 171, 0, 1024, 768},     // a laptop
    {1280, 800, 0, 106, 0, 1067, 800},     // 1066.67 wide, to the nearest pixel
    {1280, 720, 0, 160, 0, 960, 720},      // 1.5
    {1600, 900, 0, 200, 0, 1200, 900},     //
    {1440, 900, 0, 120, 0, 1200, 900},     //
    {1920, 1200, 0, 160, 0, 1600, 1200},   // 2x would cover 80 %
    {1280, 959, 0, 0, 0, 1279, 959},       // a pixel short of 2x
    {1280, 960, 2, 0, 0, 1280, 960},       // exactly 2x
    {1920, 1080, 2, 320, 60, 1280, 960},   // 2x covers 88.9 % of the height
    {2000, 1129, 2, 360, 84, 1280, 960},   // 2x covers 85.03 %: still whole
    {2000, 1130, 0, 246, 0, 1507, 1130},   // 2x would cover 84.96 %
    {2560, 1440, 3, 320, 0, 1920, 1440},   // 3x, no room above or below
    {2560, 1600, 3, 320, 80, 1920, 1440},  // 3x covers 90 %
    {3840, 2160, 4, 640, 120, 2560, 1920}, // 4K
    {2560, 480, 1, 960, 0, 640, 480},      // wide but short: the height decides
    {1080, 1920, 0, 0, 555, 1080, 810},    // upright: the width decides, at a fraction
    {1300, 1000, 2, 10, 20, 1280, 960},    // the width decides, 2x covers 98.5 %
    {639, 480, 0, 0, 0, 0, 0},             // too narrow for the frame at all
    {640, 479, 0, 0, 0, 0, 0},             // too short
};

// Each case's screen through place_frame, with or without whole numbers only.
template <size_t count>
static void expect_placements(const PlacementCase (&cases)[count], bool whole_numbers_only) {
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Placement p = place_frame(c.width, c.height, whole_numbers_only);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.top, c.top);
        EXPECT_EQ(p.width, c.shown_w);
        EXPECT_EQ(p.height, c.shown_h);
    }
}

TEST(PlaceFrame, KeepsAWholeScaleThatFillsMostOfTheScreenElseFillsItByAFractionCentred) {
    expect_placements(PLACEMENT_CASES, false);
}

const PlacementCase WHOLE_ONLY_CASES[] = {
    {1366, 768, 1, 363, 144, 640, 480},
    {1280, 959, 1, 320, 239, 640, 480},
    {1920, 1200, 2, 320, 120, 1280, 960},
    {1920, 1080, 2, 320, 60, 1280, 960},
    {639, 480, 0, 0, 0, 0, 0},
};

TEST(PlaceFrame, WithWholeNumbersOnlyTakesTheLargestWholeScaleThatFits) {
    expect_placements(WHOLE_ONLY_CASES, true);
}

// A screen in memory for the scaled copy, and where the picture must be on it.
struct CopyCase {
    const char *name;
    int width, height;               // the screen
    int left, top, shown_w, shown_h; // the picture on it
};

// Whole scales with odd margins, so an offset shows; fractions whose weights are halves (2.5),
// fifths (1.6), thirds (800 / 480) and no simple share (1067 / 640, 810 / 480, 1279 / 640).
const CopyCase COPY_CASES[] = {
    {"x1", 646, 484, 3, 2, 640, 480},
    {"x2", 1286, 964, 3, 2, 1280, 960},
    {"x3", 1926, 1444, 3, 2, 1920, 1440},
    {"x4", 2566, 1924, 3, 2, 2560, 1920},
    {"At1366x768", 1366, 768, 171, 0, 1024, 768},
    {"At1280x800", 1280, 800, 106, 0, 1067, 800},
    {"At1920x1200", 1920, 1200, 160, 0, 1600, 1200},
    {"At1080x1000", 1080, 1000, 0, 95, 1080, 810},
    {"At1279x959", 1279, 959, 0, 0, 1279, 959},
};

void PrintTo(const CopyCase &c, std::ostream *out) { *out << c.name; }

// For each screen pixel of a line of to_size, the frame pixels of a line of from_size it covers
// and the share of it each covers, worked out in real numbers.
using Shares = std::vector<std::vector<std::pair<int, double>>>;
static Shares covered_shares(int from_size, int to_size) {
    Shares shares(to_size);
    double step = double(from_size) / to_size;
    for (int i = 0; i < to_size; i++) {
        double start = i * step, end = (i + 1) * step;
        for (int j = int(start); j < from_size && j < end; j++) {
            double part = std::min(end, j + 1.0) - std::max(start, double(j));
            if (part > 1e-9) shares[i].push_back({j, part / step});
        }
    }
    return shares;
}

// The scaled copy, on screens in memory at each depth a desktop has: every screen pixel is held
// against the mean of the frame pixels it covers, each weighted by the area it covers. At a whole
// scale that is the one frame pixel it shows.
struct ScaledCopy : testing::TestWithParam<std::tuple<int, CopyCase>> {
    static constexpr int UNTOUCHED = 0x5a5a; // painted on the screen to see what was not written
    BITMAP *game_screen = nullptr;
    int game_width = 0, game_height = 0;
    int depth = 0;
    CopyCase c = {};
    Shares columns, rows;

    void SetUp() override {
        std::tie(depth, c) = GetParam();
        game_screen = screen;
        game_width = gfx_driver->w;
        game_height = gfx_driver->h;
        gfx_driver->w = c.width;
        gfx_driver->h = c.height;
        screen = create_bitmap_ex(depth, gfx_driver->w, gfx_driver->h);
        ASSERT_NE(screen, nullptr);
        clear_to_color(screen, UNTOUCHED);
        make_frame();
        ASSERT_NE(frame, screen);
        columns = covered_shares(SCREEN_WIDTH, c.shown_w);
        rows = covered_shares(SCREEN_HEIGHT, c.shown_h);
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

    // Whether the screen row sy of the picture covers any of the frame rows [from, to).
    bool covers(int sy, int from, int to) const {
        for (auto [y, share] : rows[sy])
            if (y >= from && y < to) return true;
        return false;
    }

    // Screen pixels that are not what they should be: the mix of the frame pixels each covers in
    // the screen rows that cover frame rows [from, to), black round the picture when
    // margins_black, and the untouched paint everywhere else. The first few are described in
    // *where.
    long wrong_pixels(int from, int to, bool margins_black, std::string *where) {
        // A channel on the screen: 8 bits at 24 and 32, 5 or 6 at 15 and 16 (cut, not rounded).
        const double tolerance = depth >= 24 ? 3 : 12;
        long wrong = 0;
        for (int sy = 0; sy < screen->h; sy++) {
            int py = sy - c.top;
            bool row_inside = py >= 0 && py < c.shown_h;
            bool written = row_inside && covers(py, from, to);
            for (int sx = 0; sx < screen->w; sx++) {
                int px = sx - c.left;
                bool inside = row_inside && px >= 0 && px < c.shown_w;
                int got = getpixel(screen, sx, sy);
                bool right;
                if (inside && written) {
                    double r = 0, g = 0, b = 0;
                    for (auto [y, y_share] : rows[py])
                        for (auto [x, x_share] : columns[px]) {
                            int p = getpixel(frame, x, y);
                            r += getr16(p) * x_share * y_share;
                            g += getg16(p) * x_share * y_share;
                            b += getb16(p) * x_share * y_share;
                        }
                    right = std::fabs(getr_depth(depth, got) - r) <= tolerance &&
                            std::fabs(getg_depth(depth, got) - g) <= tolerance &&
                            std::fabs(getb_depth(depth, got) - b) <= tolerance;
                } else if (!inside && margins_black) {
                    right = got == 0;
                } else {
                    right = got == UNTOUCHED;
                }
                if (!right && wrong++ < 3)
                    *where += " (" + std::to_string(sx) + ", " + std::to_string(sy) + ")";
            }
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

    // A band of rows changed, first and last rows included: the screen rows that show them are
    // written, mixed with the unchanged rows beside them where they cover those too.
    for (auto [from, to] :
         {std::pair{0, 1}, std::pair{100, 137}, std::pair{301, 302}, std::pair{479, 480}}) {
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
                                          testing::ValuesIn(COPY_CASES)),
                         [](const testing::TestParamInfo<std::tuple<int, CopyCase>> &info) {
                             return std::to_string(std::get<0>(info.param)) + "bit_" +
                                    std::get<1>(info.param).name;
                         });
