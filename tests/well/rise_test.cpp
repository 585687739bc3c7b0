// The stack's rise, row shifts and the top-out.
#include <climits>

#include "well_fixture.h"

using RiseTest = WellTest;

// A stack that makes no line however the rows move: columns of 1,2 and 3,4 alternating.
static const WellText quiet_stack = {"132413", "241324", "132413", "241324"};

TEST_F(RiseTest, OnePixelEveryDelayPlusOneTicks) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    struct Mark {
        int tick, scroll, countdown;
    };
    const Mark marks[] = {{1, 10, 59}, {60, 10, 0}, {61, 11, 60}, {121, 11, 0}, {122, 12, 60}};
    int done = 0;
    for (const Mark &m : marks) {
        run_ticks(m.tick - done);
        done = m.tick;
        EXPECT_EQ(p->scroll, m.scroll) << "tick " << m.tick;
        EXPECT_EQ(p->rise_countdown, m.countdown) << "tick " << m.tick;
    }
}

TEST_F(RiseTest, DelayFollowsTheScore) {
    const std::pair<int32_t, int> table[] = {{0, 60},  {9, 60},     {10, 59},
                                             {19, 59}, {545, 6},    {549, 6},
                                             {550, 5}, {100000, 5}, {INT32_MAX, 5}};
    for (auto [score, delay] : table) {
        start(1);
        Player *p = &players[0];
        load_well(p, quiet_stack);
        p->score = score;
        p->rise_countdown = 0;
        run_ticks(1);
        EXPECT_EQ(p->rise_delay, delay) << "score " << score;
        EXPECT_EQ(p->rise_countdown, delay) << "score " << score;
        EXPECT_EQ(p->scroll, 11) << "score " << score;
    }
}

// From scroll 10 the raise key brings the first shift in the 22nd tick, the next 32 later.
TEST_F(RiseTest, RaiseKeyRisesEveryTickAndScoresAtEachShift) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    hold(KEY_RCONTROL);
    struct Mark {
        int tick, scroll, score, cursor_row;
    };
    const Mark marks[] = {
        {1, 11, 0, 5}, {21, 31, 0, 5}, {22, 0, 1, 4}, {53, 31, 1, 4}, {54, 0, 2, 3}};
    int done = 0;
    for (const Mark &m : marks) {
        run_ticks(m.tick - done);
        done = m.tick;
        EXPECT_EQ(p->scroll, m.scroll) << "tick " << m.tick;
        EXPECT_EQ(p->score, m.score) << "tick " << m.tick;
        EXPECT_EQ(p->cursor_row, m.cursor_row) << "tick " << m.tick;
    }
    EXPECT_EQ(rows_text(p, 6, 9), "132413|241324|132413|241324");
    EXPECT_EQ(rows_text(p, 10, 10), "123123");
}

// The key is read again at the shift: released in that very tick, no point.
TEST_F(RiseTest, ShiftWithoutTheRaiseKeyScoresNothing) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    p->scroll = 31;
    p->rise_countdown = 0;
    run_ticks(1);
    EXPECT_EQ(p->scroll, 0);
    EXPECT_EQ(p->score, 0);
    EXPECT_EQ(rows_text(p, 7, 11), "132413|241324|132413|241324|123123");
}

TEST_F(RiseTest, NewIncomingRowsHaveNoLineAcross) {
    Player *p = &players[0];
    hold(KEY_RCONTROL);
    for (int shift = 0; shift < 300; shift++) {
        load_well(p, quiet_stack);
        p->scroll = 31;
        run_ticks(1);
        ASSERT_EQ(p->scroll, 0);
        const Cell *row = p->cells[INCOMING_ROW];
        for (int c = 0; c < WELL_COLUMNS; c++) {
            EXPECT_TRUE(row[c].colour >= 1 && row[c].colour <= 5);
            EXPECT_EQ(row[c].state, IDLE);
            if (c < 2) continue;
            EXPECT_FALSE(row[c].colour == row[c - 1].colour && row[c].colour == row[c - 2].colour)
                << rows_text(p, INCOMING_ROW, INCOMING_ROW);
        }
    }
}

TEST_F(RiseTest, NothingRisesWhileAGroupIsPending) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    p->rise_countdown = 5;
    p->chain = 3;
    p->cursor_row = 4;
    hold(KEY_RCONTROL);
    hold(KEY_RSHIFT); // a swap of two empty cells, pending for four ticks
    run_ticks(4);
    EXPECT_EQ(p->scroll, 10);
    EXPECT_EQ(p->rise_countdown, 5);
    EXPECT_EQ(p->chain, 3);
    run_ticks(1);
    EXPECT_EQ(p->scroll, 11);
    EXPECT_EQ(p->chain, 0);
}

TEST_F(RiseTest, EveryPixelResetsTheChain) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    p->chain = 5;
    p->rise_countdown = 1;
    run_ticks(1);
    EXPECT_EQ(p->chain, 5);
    run_ticks(1);
    EXPECT_EQ(p->chain, 0);
    p->chain = 5;
    hold(KEY_RCONTROL);
    run_ticks(1);
    EXPECT_EQ(p->chain, 0);
}

TEST_F(RiseTest, BlockInRowOneTopsOutAtTheShift) {
    Player *p = &players[0];
    load_well(p, {"1.....", "2.....", "1.....", "2.....", "1.....", "2.....", "3.....", "4.....",
                  "3.....", "4.....", "3....."});
    p->scroll = 31;
    p->rise_countdown = 0;
    p->score = 500;
    EXPECT_TRUE(update_players());
    EXPECT_EQ(p->topped_out, 1);
    EXPECT_EQ(p->score, 0);
    EXPECT_EQ(rows_text(p, 0, 0), "1.....");
    // Later ticks run on, report nothing new, and keep the score at 0.
    p->score = 70;
    EXPECT_FALSE(update_players());
    EXPECT_EQ(p->score, 0);
    EXPECT_EQ(p->topped_out, 1);
}

// A block hovering in row 0 leaves with the shift; the cell it claimed stays claimed.
TEST_F(RiseTest, BlockInRowZeroIsDiscardedWithoutTopOut) {
    Player *p = &players[0];
    load_well(p, quiet_stack);
    p->cells[0][3] = Cell{2, HOVERING, 0, 0, 10};
    p->cells[1][3].state = RESERVED;
    p->scroll = 31;
    p->rise_countdown = 0;
    EXPECT_FALSE(update_players());
    EXPECT_EQ(p->topped_out, 0);
    EXPECT_EQ(rows_text(p, 0, 0), "......");
    EXPECT_EQ(states_text(p, 0, 0), "IIIRII");
    p->cursor_row = 0;
    p->cursor_col = 2;
    hold(KEY_RSHIFT);
    run_ticks(1);
    EXPECT_EQ(p->groups, nullptr);
}

// Cells move whole: a hovering block keeps its timer, a falling one its offset and claim.
TEST_F(RiseTest, ShiftCarriesMovingBlocks) {
    Player *p = &players[0];
    load_well(p, {"5.....", "......", "......", "132413", "241324", "132413", "241324"});
    p->cells[5][0] = Cell{5, FALLING, 16, 0, 0};
    p->cells[6][0].state = RESERVED;
    p->scroll = 31;
    p->rise_countdown = 0;
    run_ticks(1);
    // Moved up a row by the shift, then entered the claimed cell in the same tick's gravity.
    EXPECT_EQ(rows_text(p, 4, 6), "......|5.....|......");
    EXPECT_EQ(states_text(p, 4, 6), "IIIIII|FIIIII|RIIIII");
}
