// Well drawing, built into one test program per deliverable: settled blocks translucent in one,
// opaque in the other (SOLID_BLOCKS); everything else the same in both.
#include <gtest/gtest.h>

#include "present/present.h"
#include "present_fixture.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace {

constexpr int VIEW_X = WELL_LEFT[0], VIEW_Y = WELL_TOP; // where the well sits in the back buffer

class DrawWell : public testing::Test {
  protected:
    BITMAP *back_buffer = nullptr;
    Player *p = nullptr;
    int sentinel = 0;
    int bg = 0;

    void SetUp() override {
        back_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        sentinel = makecol(200, 0, 200);
        clear_to_color(back_buffer, sentinel);
        make_test_players(1, back_buffer);
        p = &players[0];
        bg = fixture_well_colour;
        // Out of the way of the cells the tests look at.
        p->cursor_col = 4;
        p->cursor_row = 11;
        tick_count = 0;
    }
    void TearDown() override {
        p->groups = nullptr; // the tests' groups live on the stack
        free_test_players();
        destroy_bitmap(back_buffer);
    }
    Rgb at(int x, int y) { return rgb_at(p->view, x, y); }
    Rgb background() { return rgb_of(bg); }
    Rgb settled(int colour) {
#ifdef SOLID_BLOCKS
        return rgb_of(test_tile_colour(colour));
#else
        return blended(test_tile_colour(colour), bg, 192);
#endif
    }
};

// Where a settled block lands: its cell, less scroll, plus its slide and fall offsets.
TEST_F(DrawWell, SettledBlockIsPlacedByCellScrollAndOffsets) {
    struct Case {
        const char *what;
        int row, col;
        CellState state;
        int slide, fall, scroll;
        int x, y; // expected top-left corner in the view
    };
    const Case cases[] = {
        {"idle", 6, 2, IDLE, 0, 0, 4, 64, 188},
        {"swapping right", 6, 2, SWAPPING, 8, 0, 4, 72, 188},
        {"swapping left", 6, 2, SWAPPING, -24, 0, 4, 40, 188},
        {"falling", 6, 2, FALLING, 0, 16, 4, 64, 204},
        {"hovering", 6, 2, HOVERING, 0, 0, 0, 64, 192},
        {"row 0 at scroll 31", 0, 1, IDLE, 0, 0, 31, 32, -31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        p->cells[c.row][c.col] = Cell{3, c.state, int8_t(c.fall), int8_t(c.slide), 0};
        p->scroll = c.scroll;
        draw_well(p);
        int top = c.y < 0 ? 0 : c.y;
        EXPECT_EQ(at(c.x, top), settled(3));
        EXPECT_EQ(at(c.x + 31, c.y + 31), settled(3));
        EXPECT_EQ(at(c.x - 1, top), background());
        EXPECT_EQ(at(c.x + 32, top), background());
        if (c.y > 0) {
            EXPECT_EQ(at(c.x, c.y - 1), background());
        }
        EXPECT_EQ(at(c.x, c.y + 32), background());
        p->cells[c.row][c.col] = Cell{};
    }
}

TEST_F(DrawWell, EmptyCellsAreNotDrawnWhateverTheirState) {
    p->cells[6][0] = Cell{0, RESERVED, 0, 0, 0};
    p->cells[6][1] = Cell{0, SWAPPING, 0, 8, 0};
    draw_well(p);
    for (int x = 0; x < 64; x += 8)
        EXPECT_EQ(at(x, 200), background()) << "x " << x;
}

// Each clear group fades its cells by its own timer, drawn in place with no offsets.
TEST_F(DrawWell, ClearingBlocksFadeByTheirGroupsTimerWithoutOffsets) {
    p->scroll = 3;
    p->cells[7][1] = Cell{2, CLEARING, 8, 8, 0};
    p->cells[7][2] = Cell{2, CLEARING, 0, 0, 0};
    p->cells[9][4] = Cell{5, CLEARING, 0, 0, 0};
    p->cells[3][0] = Cell{4, SWAPPING, 0, 8, 0};
    GroupCell late_b{7, 2, nullptr}, late_a{7, 1, &late_b};
    GroupCell early_a{9, 4, nullptr};
    GroupCell swap_cell{3, 0, nullptr};
    ActionGroup early{&early_a, 20, CLEAR_GROUP, nullptr};
    ActionGroup swap{&swap_cell, 1, SWAP_GROUP, &early};
    ActionGroup late{&late_a, 100, CLEAR_GROUP, &swap};
    p->groups = &late;
    draw_well(p);

    Rgb at_148 = blended(test_tile_colour(2), bg, 148);
    EXPECT_EQ(at(32, 221), at_148);
    EXPECT_EQ(at(63, 252), at_148);
    EXPECT_EQ(at(95, 252), at_148);
    EXPECT_EQ(at(96, 221), background());
    EXPECT_EQ(at(32, 220), background());
    EXPECT_EQ(at(32, 253), background());
    EXPECT_EQ(at(128, 285), blended(test_tile_colour(5), bg, 68));
    // The swap group's cell is drawn once, by the grid.
    EXPECT_EQ(at(8, 93), settled(4));
    EXPECT_EQ(at(7, 93), background());
}

// The incoming row shows its top scroll pixel rows at alpha 224, in both programs.
TEST_F(DrawWell, IncomingRowPeeksUpByScroll) {
    for (int scroll : {0, 1, 10, 31}) {
        SCOPED_TRACE(scroll);
        p->scroll = scroll;
        draw_well(p);
        for (int col = 0; col < WELL_COLUMNS; col++) {
            Rgb tile = blended(test_tile_colour(p->cells[INCOMING_ROW][col].colour), bg, 224);
            if (scroll > 0) {
                EXPECT_EQ(at(32 * col, 384 - scroll), tile);
                EXPECT_EQ(at(32 * col + 31, 383), tile);
            }
            EXPECT_EQ(at(32 * col, 383 - scroll), background());
        }
    }
}

TEST_F(DrawWell, CursorPictureFollowsBitFourOfTheTickCount) {
    struct Case {
        uint32_t ticks;
        int colour;
    };
    const Case cases[] = {{0, test_cursor_a_colour},  {15, test_cursor_a_colour},
                          {16, test_cursor_b_colour}, {31, test_cursor_b_colour},
                          {32, test_cursor_a_colour}, {1000048, test_cursor_b_colour}};
    p->cursor_col = 2;
    p->cursor_row = 5;
    p->scroll = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ticks);
        tick_count = c.ticks;
        draw_well(p);
        // Top-left corner 6 pixels left of and above the cursor's left cell.
        EXPECT_EQ(at(58, 150), rgb_of(c.colour));
        EXPECT_EQ(at(133, 193), rgb_of(c.colour));
        EXPECT_EQ(at(57, 150), background());
        EXPECT_EQ(at(58, 149), background());
        EXPECT_EQ(at(134, 193), background());
        EXPECT_EQ(at(70, 170), background()); // the picture's mask-coloured inside
    }
}

TEST_F(DrawWell, CursorOverhangIsClippedToTheWell) {
    p->cursor_col = 0;
    p->cursor_row = 0;
    draw_well(p);
    EXPECT_EQ(at(0, 36), rgb_of(test_cursor_a_colour)); // bottom edge, from x -6
    EXPECT_EQ(rgb_at(back_buffer, VIEW_X - 1, VIEW_Y + 36), rgb_of(sentinel));
    EXPECT_EQ(rgb_at(back_buffer, VIEW_X + 10, VIEW_Y - 6), rgb_of(sentinel));

    p->cursor_col = 4;
    p->cursor_row = 11;
    p->scroll = 0;
    draw_well(p);
    EXPECT_EQ(at(191, 346), rgb_of(test_cursor_a_colour)); // top edge, up to x 197
    EXPECT_EQ(rgb_at(back_buffer, VIEW_X + 192, VIEW_Y + 346), rgb_of(sentinel));
    EXPECT_EQ(rgb_at(back_buffer, VIEW_X + 130, VIEW_Y + 384), rgb_of(sentinel));
}

TEST_F(DrawWell, DrawWellsDrawsEveryPlayer) {
    free_test_players();
    make_test_players(2, back_buffer);
    p = &players[0];
    draw_wells();
    EXPECT_EQ(rgb_at(back_buffer, WELL_LEFT[0], WELL_TOP), background());
    EXPECT_EQ(rgb_at(back_buffer, WELL_LEFT[1] + 191, WELL_TOP + 300), background());
    EXPECT_EQ(rgb_at(back_buffer, 300, 300), rgb_of(sentinel));
}

} // namespace
