// Gravity: hovering, falling, claims, and what holds blocks up.
#include "well_fixture.h"

using GravityTest = WellTest;

struct Frame {
    int tick;           // ticks run since the start
    const char *rows;   // rows_text over the case's rows
    const char *states; // states_text over the same rows
    int offset = 0;     // fall_offset of the cell watched
};

struct FallCase {
    const char *what;
    WellText well;
    int first, last; // rows shown
    int watch_row, watch_col;
    std::vector<Frame> frames;
};

static void run_case(const FallCase &tc) {
    Player *p = &players[0];
    p->rise_countdown = 255;
    load_well(p, tc.well);
    int done = 0;
    for (const Frame &f : tc.frames) {
        run_ticks(f.tick - done);
        done = f.tick;
        EXPECT_EQ(rows_text(p, tc.first, tc.last), f.rows) << tc.what << ", tick " << f.tick;
        EXPECT_EQ(states_text(p, tc.first, tc.last), f.states) << tc.what << ", tick " << f.tick;
        int row = tc.watch_row, col = tc.watch_col;
        EXPECT_EQ(p->cells[row][col].fall_offset, f.offset) << tc.what << ", tick " << f.tick;
    }
}

// Hover in tick 1 (T), still hovering at T + 15, falling at T + 16, 16 pixels lower at T + 17,
// in the row below at T + 18.
TEST_F(GravityTest, HoverSixteenTicksThenSixteenPixelsPerTick) {
    const FallCase cases[] = {
        {"one block over a one-cell gap",
         {"1.....", "......", "213...", "132..."},
         8,
         9,
         8,
         0,
         {{1, "1.....|......", "HIIIII|RIIIII"},
          {16, "1.....|......", "HIIIII|RIIIII"},
          {17, "1.....|......", "FIIIII|RIIIII"},
          {18, "1.....|......", "FIIIII|RIIIII", 16},
          {19, "......|1.....", "IIIIII|IIIIII"}}},
        {"a column falls together",
         {"3.....", "2.....", "1.....", "......", "213...", "132..."},
         6,
         9,
         8,
         0,
         {{1, "3.....|2.....|1.....|......", "HIIIII|HIIIII|HIIIII|RIIIII"},
          {17, "3.....|2.....|1.....|......", "FIIIII|FIIIII|FIIIII|RIIIII"},
          {18, "3.....|2.....|1.....|......", "FIIIII|FIIIII|FIIIII|RIIIII", 16},
          {19, "......|3.....|2.....|1.....", "IIIIII|IIIIII|IIIIII|IIIIII"}}},
        {"a two-cell gap: the lower cell is claimed on entering the upper",
         {"1.....", "......", "......", "213...", "132..."},
         7,
         9,
         8,
         0,
         {{1, "1.....|......|......", "HIIIII|RIIIII|IIIIII"},
          {18, "1.....|......|......", "FIIIII|RIIIII|IIIIII"},
          {19, "......|1.....|......", "IIIIII|FIIIII|RIIIII"},
          {20, "......|1.....|......", "IIIIII|FIIIII|RIIIII", 16},
          {21, "......|......|1.....", "IIIIII|IIIIII|IIIIII"}}},
    };
    for (const FallCase &tc : cases) {
        start(1);
        run_case(tc);
    }
}

TEST_F(GravityTest, HoverTimerCountsDown) {
    Player *p = still_player();
    load_well(p, {"1.....", "......", "213...", "132..."});
    run_ticks(1);
    EXPECT_EQ(p->cells[8][0].hover_timer, 15);
    run_ticks(15);
    EXPECT_EQ(p->cells[8][0].hover_timer, 0);
    EXPECT_EQ(p->cells[8][0].state, HOVERING);
}

TEST_F(GravityTest, ClearingBlocksHoldUpWhatIsAbove) {
    Player *p = still_player();
    load_well(p, {".4....", "111...", "232...", "323..."});
    run_ticks(1);
    ASSERT_EQ(states_text(p, 8, 9), "IIIIII|CCCIII");
    run_ticks(58);
    EXPECT_EQ(states_text(p, 8, 9), "IIIIII|CCCIII");
    run_ticks(1); // the clear's 60th pass empties the cells
    EXPECT_EQ(rows_text(p, 8, 9), ".4....|......");
    EXPECT_EQ(states_text(p, 8, 9), "IIIIII|IIIIII");
    run_ticks(1);
    EXPECT_EQ(states_text(p, 8, 9), "IHIIII|IRIIII");
}

// The swap starts before gravity runs, so the block never sees the gap until the swap is over.
TEST_F(GravityTest, EmptySwappingCellsHoldUpWhatIsAbove) {
    Player *p = still_player();
    load_well(p, {"1.....", "......", "213...", "132..."});
    p->cursor_row = 9;
    p->cursor_col = 0;
    hold(KEY_RSHIFT);
    run_ticks(4);
    EXPECT_EQ(states_text(p, 8, 9), "IIIIII|IIIIII");
    run_ticks(1);
    EXPECT_EQ(states_text(p, 8, 9), "HIIIII|RIIIII");
}

// On entering the upper cell of a gap, the lower one is in a swap: the block lands, then
// hovers again once the swap is over.
TEST_F(GravityTest, FallLandsOverASwappingGap) {
    Player *p = still_player();
    load_well(p, {"1.....", "......", "......", "213...", "132..."});
    run_ticks(17); // falling from tick 17
    p->cursor_row = 9;
    p->cursor_col = 0;
    hold(KEY_RSHIFT);
    run_ticks(2); // the swap starts in tick 18; the block enters row 8 in tick 19
    EXPECT_EQ(rows_text(p, 7, 9), "......|1.....|......");
    EXPECT_EQ(states_text(p, 7, 9), "IIIIII|IIIIII|SSIIII");
    run_ticks(2); // the swap ends in tick 21
    EXPECT_EQ(states_text(p, 8, 9), "IIIIII|IIIIII");
    run_ticks(1);
    EXPECT_EQ(states_text(p, 8, 9), "HIIIII|RIIIII");
}

// A swapped block over a gap is at rest when the swap ends and hovers from the next tick.
TEST_F(GravityTest, BlockSwappedOverAGapHoversNextTick) {
    Player *p = still_player();
    load_well(p, {"1.....", "2.....", "......", "213...", "132..."});
    p->cursor_row = 8;
    p->cursor_col = 0;
    hold(KEY_RSHIFT);
    run_ticks(4);
    EXPECT_EQ(rows_text(p, 7, 9), "1.....|.2....|......");
    EXPECT_EQ(states_text(p, 7, 9), "IIIIII|IIIIII|IIIIII");
    run_ticks(1);
    EXPECT_EQ(states_text(p, 7, 9), "HIIIII|RHIIII|IRIIII");
}

// The upper block starts hovering later than the lower one and so claims nothing; a swap takes
// the cell the lower block left before the upper one gets there, either finished (the cell holds
// a block) or still sliding (the cell is empty but in the swap). Either way the upper block lands
// where it is rather than overwrite the block or break into the swap.
TEST_F(GravityTest, FallingBlockNeverEntersACellTakenMeanwhile) {
    for (int second_swap : {20, 22}) {
        start(1);
        Player *p = still_player();
        load_well(p, {".4....", "23....", "15....", ".4....", "53....", "213...", "132..."});
        // Tick 1: the 1 hovers over the gap, claiming it; the 2 hovers with it, claiming nothing.
        run_ticks(1);
        // Ticks 2 to 5: the 4 is swapped onto the hovering 2 and hovers from tick 6.
        p->cursor_row = 5;
        p->cursor_col = 0;
        hold(KEY_RSHIFT);
        run_ticks(5);
        release(KEY_RSHIFT);
        ASSERT_EQ(rows_text(p, 5, 8), "4.....|23....|15....|.4....");
        ASSERT_EQ(states_text(p, 5, 8), "HIIIII|HIIIII|HIIIII|RIIIII");
        // Tick 19: the 2 and the 1 have dropped a row, leaving row 6 open under the 4, which
        // falls from tick 22 and reaches row 6 in tick 24.
        run_ticks(13);
        ASSERT_EQ(rows_text(p, 5, 8), "4.....|.3....|25....|14....");
        ASSERT_EQ(states_text(p, 5, 6), "HIIIII|IIIIII");
        int blocks = count_blocks(p);
        // The 3 is swapped into the open cell.
        run_ticks(second_swap - 1 - 19);
        p->cursor_row = 6;
        hold(KEY_RSHIFT);
        run_ticks(24 - (second_swap - 1));
        EXPECT_EQ(rows_text(p, 5, 5), "4.....") << "swap from tick " << second_swap;
        EXPECT_EQ(states_text(p, 5, 5), "IIIIII") << "swap from tick " << second_swap;
        EXPECT_EQ(p->cells[5][0].fall_offset, 0);
        run_ticks(2);
        EXPECT_EQ(count_blocks(p), blocks) << "swap from tick " << second_swap;
        EXPECT_EQ(rows_text(p, 5, 6), "4.....|3.....") << "swap from tick " << second_swap;
        EXPECT_EQ(states_text(p, 5, 6), "IIIIII|IIIIII") << "swap from tick " << second_swap;
        release(KEY_RSHIFT);
    }
}
