// The built blocks.dat: loads in both screen depths with the catalogue's kinds, sizes and names,
// its fonts fit where the game prints them, its pictures let through what must show, and its sounds
// are usable. The music's length is checked in midi_length_test.cpp, which needs a timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include "shell/catalogue.h"
#include "shell/datafile_seal.h"
#include "support/test_allegro.h"

// Loads the real datafile at a colour depth; the test catalogue in `assets` is left alone.
static DATAFILE *load_at(int depth) {
    set_color_depth(depth);
    DATAFILE *data = load_datafile(BLOCKS_DAT);
    set_color_depth(16);
    return data;
}

// Loaded once at 16 bits, the depth the game asks for first.
static DATAFILE *blocks() {
    static DATAFILE *data = load_at(16);
    return data;
}

template <typename T> static T *object(AssetEntry entry) {
    return static_cast<T *>(blocks()[entry].dat);
}

static bool is_mask_pixel(BITMAP *b, int x, int y) {
    return getpixel(b, x, y) == bitmap_mask_color(b);
}

class BothDepths : public testing::TestWithParam<int> {};

TEST_P(BothDepths, SeventeenEntriesOfTheRightKindsAndSizes) {
    int depth = GetParam();
    DATAFILE *data = load_at(depth);
    ASSERT_NE(data, nullptr) << BLOCKS_DAT;
    int count = 0;
    while (data[count].type != DAT_END)
        count++;
    EXPECT_EQ(count, ASSET_COUNT + 1); // the end marker follows the catalogue
    EXPECT_EQ(data[ASSET_COUNT].type, DAT_DATA);
    EXPECT_EQ(check_catalogue(data), nullptr);
    EXPECT_TRUE(datafile_sealed(BLOCKS_DAT));

    struct Size {
        AssetEntry entry;
        int w, h;
    };
    const Size sizes[] = {{TITLE_BMP, 640, 480},
                          {TILES_BMP, 192, 32},
                          {CURSOR_A_BMP, 76, 44},
                          {CURSOR_B_BMP, 76, 44},
                          {CHAIN_BMP, 384, 32}};
    for (const Size &s : sizes) {
        BITMAP *b = static_cast<BITMAP *>(data[s.entry].dat);
        EXPECT_EQ(b->w, s.w) << "entry " << s.entry;
        EXPECT_EQ(b->h, s.h) << "entry " << s.entry;
    }
    for (int i = 0; i < ASSET_COUNT; i++) {
        if (data[i].type != DAT_BITMAP) continue;
        EXPECT_EQ(bitmap_color_depth(static_cast<BITMAP *>(data[i].dat)), depth) << "entry " << i;
    }
    // The mask survives the conversion to either depth: the birth point of the sparks.
    EXPECT_TRUE(is_mask_pixel(static_cast<BITMAP *>(data[TITLE_BMP].dat), 320, 240));
    EXPECT_TRUE(is_mask_pixel(static_cast<BITMAP *>(data[CURSOR_A_BMP].dat), 38, 22));
    unload_datafile(data);
}

INSTANTIATE_TEST_SUITE_P(Depth, BothDepths, testing::Values(16, 15));

TEST(Names, EachEntryCarriesTheNameTheListGivesIt) {
    // The packing step reads the list on its own; this is where the two readings meet.
    for (int i = 0; i < ASSET_COUNT; i++)
        EXPECT_STREQ(get_datafile_property(&blocks()[i], DAT_NAME), catalogue[i].name)
            << "entry " << i;
    EXPECT_STREQ(get_datafile_property(&blocks()[ASSET_COUNT], DAT_NAME), "DATAFILE_END");
}

TEST(Fonts, BothAreMonochromeWithPrintableAscii) {
    for (AssetEntry entry : {TEXT_FONT, HEADING_FONT}) {
        FONT *f = object<FONT>(entry);
        EXPECT_TRUE(is_mono_font(f)) << "entry " << entry;
        EXPECT_EQ(get_font_range_begin(f, -1), 32) << "entry " << entry;
        EXPECT_EQ(get_font_range_end(f, -1), 126) << "entry " << entry;
    }
}

TEST(Fonts, TextFontFitsTheScoreboard) {
    FONT *f = object<FONT>(TEXT_FONT);
    EXPECT_LE(text_height(f), 25);
    EXPECT_LE(text_length(f, "2:00"), 60);
    EXPECT_LE(text_length(f, "0:00"), 60);
    for (char d = '0'; d <= '9'; d++) {
        std::string seven(7, d);
        EXPECT_LE(text_length(f, seven.c_str()), 100) << seven;
    }
}

TEST(Fonts, TextFontLeavesTheTopTwoRowsEmpty) {
    // Each glyph alone on a cleared bitmap; rows 0 and 1 must stay clear.
    FONT *f = object<FONT>(TEXT_FONT);
    BITMAP *b = create_bitmap(64, 32);
    for (int c = 33; c <= 126; c++) {
        clear_bitmap(b);
        char text[2] = {char(c), 0};
        textout_ex(b, f, text, 0, 0, makecol(255, 255, 255), -1);
        int inked = 0;
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 64; x++)
                inked += getpixel(b, x, y) != 0;
        EXPECT_EQ(inked, 0) << "character '" << char(c) << "'";
    }
    destroy_bitmap(b);
}

TEST(Fonts, HeadingFontFitsTheScreenAndTheWell) {
    FONT *f = object<FONT>(HEADING_FONT);
    EXPECT_LE(text_length(f, "New High Score!"), 560); // 640 with room on both sides
    EXPECT_LE(text_length(f, "HIGH SCORES"), 560);
    for (const char *banner : {"WIN!", "LOSE", "TIE!"})
        EXPECT_LE(text_length(f, banner), 192);
    // "HIGH SCORES" sits at y 16 above the table's first row at y 95.
    EXPECT_LE(16 + text_height(f), 95);
}

TEST(Fonts, ColourArgumentIsHonoured) {
    // What mono buys: the shadow comes out black, not in the glyphs' own colours.
    FONT *f = object<FONT>(HEADING_FONT);
    BITMAP *b = create_bitmap(200, 100);
    clear_to_color(b, makecol(0, 0, 255));
    int black = makecol(0, 0, 0);
    textout_ex(b, f, "LOSE", 0, 0, black, -1);
    std::set<int> colours;
    for (int y = 0; y < 100; y++)
        for (int x = 0; x < 200; x++)
            colours.insert(getpixel(b, x, y));
    EXPECT_EQ(colours, (std::set<int>{makecol(0, 0, 255), black}));
    destroy_bitmap(b);
}

TEST(Pictures, TheFiveTilesDiffer) {
    BITMAP *tiles = object<BITMAP>(TILES_BMP);
    for (int a = 1; a <= 5; a++)
        for (int b = a + 1; b <= 5; b++) {
            int differing = 0;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 32; x++)
                    differing += getpixel(tiles, 32 * a + x, y) != getpixel(tiles, 32 * b + x, y);
            // Most of the square, not a few pixels: a different colour, not a retouch.
            EXPECT_GT(differing, 32 * 32 * 3 / 4) << "tiles " << a << " and " << b;
        }
}

TEST(Pictures, TilesHaveNoHoles) {
    // The game cuts the tiles from a scratch copy it never clears: a mask pixel would show
    // leftover memory.
    BITMAP *tiles = object<BITMAP>(TILES_BMP);
    for (int y = 0; y < 32; y++)
        for (int x = 32; x < 192; x++)
            ASSERT_FALSE(is_mask_pixel(tiles, x, y)) << x << "," << y;
}

TEST(Pictures, CursorFramesAreClearInsideAndBlink) {
    BITMAP *a = object<BITMAP>(CURSOR_A_BMP), *b = object<BITMAP>(CURSOR_B_BMP);
    for (BITMAP *frame : {a, b}) {
        // The two 32x32 cells the frame surrounds, from (6, 6).
        for (int y = 6; y < 38; y++)
            for (int x = 6; x < 70; x++)
                ASSERT_TRUE(is_mask_pixel(frame, x, y)) << x << "," << y;
        int drawn = 0;
        for (int y = 0; y < 44; y++)
            for (int x = 0; x < 76; x++)
                drawn += !is_mask_pixel(frame, x, y);
        EXPECT_GT(drawn, 100);
    }
    int differing = 0;
    for (int y = 0; y < 44; y++)
        for (int x = 0; x < 76; x++)
            differing += getpixel(a, x, y) != getpixel(b, x, y);
    EXPECT_GT(differing, 100) << "the two phases must look clearly different";
}

TEST(Pictures, TitleLetsTheSparksThroughAroundTheCentre) {
    BITMAP *title = object<BITMAP>(TITLE_BMP);
    // The sparks are born in (310..329, 230..249) and fly out; a wide box around it is open.
    for (int y = 200; y < 280; y++)
        for (int x = 260; x < 380; x++)
            ASSERT_TRUE(is_mask_pixel(title, x, y)) << x << "," << y;
    int open = 0;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            open += is_mask_pixel(title, x, y);
    EXPECT_GT(open, 640 * 480 / 2);
}

TEST(Pictures, ChainPicturesStandOnTheMaskAndDiffer) {
    BITMAP *chains = object<BITMAP>(CHAIN_BMP);
    for (int i = 0; i < 12; i++) {
        EXPECT_TRUE(is_mask_pixel(chains, 32 * i, 0)) << "picture " << i;
        EXPECT_TRUE(is_mask_pixel(chains, 32 * i + 31, 31)) << "picture " << i;
        EXPECT_FALSE(is_mask_pixel(chains, 32 * i + 16, 16)) << "picture " << i;
    }
    for (int i = 0; i + 1 < 12; i++) {
        int differing = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                differing +=
                    getpixel(chains, 32 * i + x, y) != getpixel(chains, 32 * i + 32 + x, y);
        EXPECT_GT(differing, 20) << "pictures " << i << " and " << i + 1;
    }
}

TEST(Sounds, AudibleUnclippedAndShort) {
    for (int entry = MENU_SPL; entry <= TIMEUP_SPL; entry++) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        SAMPLE *s = object<SAMPLE>(AssetEntry(entry));
        ASSERT_FALSE(s->stereo);
        ASSERT_TRUE(s->bits == 8 || s->bits == 16);
        EXPECT_TRUE(s->freq == 22050 || s->freq == 44100);
        EXPECT_LT(double(s->len) / s->freq, 1.5);
        // Samples are unsigned: silence is the middle of the range, clipping its ends.
        int full = s->bits == 16 ? 65535 : 255, middle = (full + 1) / 2;
        int peak = 0, at_rail = 0;
        double energy = 0;
        for (unsigned long i = 0; i < s->len; i++) {
            int v = s->bits == 16 ? static_cast<unsigned short *>(s->data)[i]
                                  : static_cast<unsigned char *>(s->data)[i];
            peak = std::max(peak, std::abs(v - middle));
            at_rail += v == 0 || v == full;
            energy += double(v - middle) * (v - middle);
        }
        EXPECT_GT(peak, middle / 2) << "too quiet";
        EXPECT_EQ(at_rail, 0) << "clipped";
        EXPECT_GT(std::sqrt(energy / s->len), middle / 20.0) << "mostly silence";
    }
}
