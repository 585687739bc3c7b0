// Fresh presses, cursor moves and the start of a swap, from the keys and from the pads.
#include "support/test_pads.h"
#include "well_fixture.h"

using InputTest = WellTest;

struct CursorCase {
    const char *what;
    int col, row;                            // cursor before
    std::vector<std::vector<uint8_t>> ticks; // keys held in each tick
    std::vector<std::pair<int, int>> after;  // (col, row) after each tick
};

TEST_F(InputTest, CursorMovesOncePerFreshPress) {
    const CursorCase cases[] = {
        {"held key moves once",
         2,
         5,
         {{KEY_LEFT}, {KEY_LEFT}, {KEY_LEFT}},
         {{1, 5}, {1, 5}, {1, 5}}},
        {"release and press again", 2, 5, {{KEY_LEFT}, {}, {KEY_LEFT}}, {{1, 5}, {1, 5}, {0, 5}}},
        {"left and up together: left now, up next tick",
         2,
         5,
         {{KEY_LEFT, KEY_UP}, {KEY_LEFT, KEY_UP}, {KEY_LEFT, KEY_UP}},
         {{1, 5}, {1, 4}, {1, 4}}},
        {"left spent at column 0, up moves in the same tick",
         0,
         5,
         {{KEY_LEFT, KEY_UP}, {KEY_LEFT, KEY_UP}},
         {{0, 4}, {0, 4}}},
        {"right spent at column 4, then down", 4, 5, {{KEY_RIGHT, KEY_DOWN}}, {{4, 6}}},
        {"right stops at column 4", 3, 5, {{KEY_RIGHT}, {}, {KEY_RIGHT}}, {{4, 5}, {4, 5}, {4, 5}}},
        {"up stops at row 0", 2, 0, {{KEY_UP}}, {{2, 0}}},
        {"down stops at row 11", 2, 11, {{KEY_DOWN}}, {{2, 11}}},
        {"order left, right, up, down",
         2,
         5,
         {{KEY_DOWN, KEY_RIGHT}, {KEY_DOWN, KEY_RIGHT}},
         {{3, 5}, {3, 6}}},
    };
    for (const CursorCase &tc : cases) {
        start(1);
        Player *p = still_player();
        p->cursor_col = tc.col;
        p->cursor_row = tc.row;
        for (size_t t = 0; t < tc.ticks.size(); t++) {
            release_all_keys();
            for (uint8_t k : tc.ticks[t])
                hold(k);
            run_ticks(1);
            EXPECT_EQ(p->cursor_col, tc.after[t].first) << tc.what << ", tick " << t + 1;
            EXPECT_EQ(p->cursor_row, tc.after[t].second) << tc.what << ", tick " << t + 1;
        }
    }
}

TEST_F(InputTest, TwoPlayersHaveTheirOwnKeys) {
    start(2);
    players[0].rise_countdown = players[1].rise_countdown = 255;
    hold(KEY_A);
    hold(KEY_DOWN);
    run_ticks(1);
    EXPECT_EQ(players[0].cursor_col, 1);
    EXPECT_EQ(players[0].cursor_row, 5);
    EXPECT_EQ(players[1].cursor_col, 2);
    EXPECT_EQ(players[1].cursor_row, 6);
}

// The swap slides 8 pixels a tick and trades colours in the fourth group pass.
TEST_F(InputTest, SwapSlidesThenTradesColours) {
    Player *p = still_player();
    load_well(p, {"12....", "21....", "13...."});
    p->cursor_col = 0;
    p->cursor_row = 9;
    hold(KEY_RSHIFT);
    struct Step {
        int left_offset, right_offset;
        const char *row, *states;
        int busy;
    };
    const Step steps[] = {{8, -8, "12....", "SSIIII", 1},
                          {16, -16, "12....", "SSIIII", 1},
                          {24, -24, "12....", "SSIIII", 1},
                          {0, 0, "21....", "IIIIII", 0}};
    for (int t = 0; t < 4; t++) {
        run_ticks(1);
        const Step &s = steps[t];
        EXPECT_EQ(p->cells[9][0].slide_offset, s.left_offset) << "tick " << t + 1;
        EXPECT_EQ(p->cells[9][1].slide_offset, s.right_offset) << "tick " << t + 1;
        EXPECT_EQ(rows_text(p, 9, 9), s.row) << "tick " << t + 1;
        EXPECT_EQ(states_text(p, 9, 9), s.states) << "tick " << t + 1;
        EXPECT_EQ(p->busy, s.busy) << "tick " << t + 1;
    }
    EXPECT_EQ(p->groups, nullptr);
}

TEST_F(InputTest, SwapUsesTheCursorMovedInTheSameTick) {
    Player *p = still_player();
    load_well(p, {"12....", "21....", "13...."});
    p->cursor_col = 1;
    p->cursor_row = 9;
    hold(KEY_LEFT);
    hold(KEY_RSHIFT);
    run_ticks(4);
    EXPECT_EQ(rows_text(p, 9, 9), "21....");
}

TEST_F(InputTest, TwoEmptyCellsSwapAndHoldTheStack) {
    Player *p = &players[0];
    p->rise_countdown = 1;
    p->cursor_row = 4;
    hold(KEY_RSHIFT);
    for (int t = 1; t <= 4; t++) {
        run_ticks(1);
        EXPECT_EQ(p->busy, t < 4) << "tick " << t;
        EXPECT_EQ(p->rise_countdown, 1) << "tick " << t;
        EXPECT_EQ(p->scroll, 10) << "tick " << t;
    }
    EXPECT_EQ(states_text(p, 4, 4), "IIIIII");
    run_ticks(1);
    EXPECT_EQ(p->rise_countdown, 0);
}

// A refused press is spent: holding the key on does not swap once the cells are free.
TEST_F(InputTest, SwapRefusedUnlessBothCellsAreIdle) {
    struct Refusal {
        CellState state;
        uint8_t colour;
    };
    const Refusal refusals[] = {{SWAPPING, 1}, {CLEARING, 1}, {HOVERING, 1},
                                {FALLING, 1},  {RESERVED, 0}, {SWAPPING, 0}};
    for (const Refusal &refusal : refusals) {
        for (int side = 0; side < 2; side++) {
            start(1);
            Player *p = still_player();
            load_well(p, {".35...", "124...", "213...", "132..."});
            p->cursor_col = 1;
            p->cursor_row = 8;
            Cell &cell = p->cells[8][1 + side];
            cell.colour = refusal.colour;
            cell.state = refusal.state;
            cell.hover_timer = 15;
            hold(KEY_RSHIFT);
            run_ticks(1);
            EXPECT_EQ(p->groups, nullptr) << "state " << refusal.state << " side " << side;
            cell.state = IDLE;
            cell.fall_offset = 0;
            run_ticks(1);
            EXPECT_EQ(p->groups, nullptr) << "state " << refusal.state << " side " << side;
            release_all_keys();
            run_ticks(1);
            hold(KEY_RSHIFT);
            run_ticks(1);
            EXPECT_EQ(count_groups(p), 1) << "a fresh press swaps";
            release_all_keys();
        }
    }
}

// A pad's control held is a key held: one move per push, and with the key the control is down
// while either is, so handing over from one to the other without a gap is no new press.
struct PadInputTest : WellTest {
    void SetUp() override {
        WellTest::SetUp();
        lay_out_test_pad(0, 8, 11);
        lay_out_test_pad(1, 8, 11);
    }
    void TearDown() override {
        remove_test_pads();
        WellTest::TearDown();
    }
};

TEST_F(PadInputTest, AHeldPadDirectionIsAHeldKey) {
    enum Source { NONE, KEY, PAD, BOTH };
    const struct {
        const char *what;
        std::vector<Source> ticks; // left held in each tick, by the key, the pad, both or neither
        std::vector<int> cols;     // cursor_col after each tick, from 4
    } cases[] = {
        {"pad held moves once", {PAD, PAD, PAD}, {3, 3, 3}},
        {"pad let go and pushed again", {PAD, NONE, PAD}, {3, 3, 2}},
        {"key held, the pad joins, the key lets go", {KEY, BOTH, PAD, NONE, PAD}, {3, 3, 3, 3, 2}},
        {"pad to key without a gap", {PAD, KEY, NONE, KEY}, {3, 3, 3, 2}},
        {"both at once: one press", {BOTH, NONE, BOTH}, {3, 3, 2}},
    };
    for (const auto &c : cases) {
        start(1);
        Player *p = still_player();
        p->cursor_col = 4;
        for (size_t t = 0; t < c.ticks.size(); t++) {
            Source held = c.ticks[t];
            key[KEY_LEFT] = held == KEY || held == BOTH;
            set_test_axis(0, 6, held == PAD || held == BOTH ? -32767 : 0);
            run_ticks(1);
            EXPECT_EQ(p->cursor_col, c.cols[t]) << c.what << ", tick " << t + 1;
        }
    }
}

// Pad 1 plays the left well, pad 2 the right: a stick, A to swap, LB to raise.
TEST_F(PadInputTest, EachPadPlaysItsOwnWell) {
    start(2);
    for (Player &p : {std::ref(players[0]), std::ref(players[1])}) {
        load_well(&p, {"12....", "21....", "13...."});
        p.rise_countdown = 255;
        p.cursor_col = 0;
        p.cursor_row = 8;
    }
    set_test_axis(0, 1, 32767); // pad 1's stick down: row 9
    set_test_axis(1, 0, 32767); // pad 2's stick right: column 1
    run_ticks(1);
    EXPECT_EQ(players[0].cursor_row, 9);
    EXPECT_EQ(players[0].cursor_col, 0);
    EXPECT_EQ(players[1].cursor_row, 8);
    EXPECT_EQ(players[1].cursor_col, 1);

    set_test_button(0, 0, true); // pad 1's A
    run_ticks(4);
    EXPECT_EQ(rows_text(&players[0], 9, 9), "21....");
    EXPECT_EQ(rows_text(&players[1], 9, 9), "12....");

    set_test_button(1, 4, true); // pad 2's LB: a pixel of rise every tick
    int left_scroll = players[0].scroll, right_scroll = players[1].scroll;
    run_ticks(3);
    EXPECT_EQ(players[1].scroll, right_scroll + 3);
    EXPECT_EQ(players[0].scroll, left_scroll);
}
