// Action groups: clear timing, swaps side by side, and busy.
#include "well_fixture.h"

using GroupsTest = WellTest;

// A clear found in tick 1 completes in the 60th group pass, tick 60, and busy drops in it.
TEST_F(GroupsTest, ClearCompletesOnTheSixtiethPass) {
    Player *p = still_player();
    load_well(p, {"111..."});
    struct Mark {
        int tick, timer;
        const char *row, *states;
        int busy;
    };
    const Mark marks[] = {{1, 118, "111...", "CCCIII", 1},
                          {2, 116, "111...", "CCCIII", 1},
                          {59, 2, "111...", "CCCIII", 1},
                          {60, 0, "......", "IIIIII", 0}};
    int done = 0;
    for (const Mark &m : marks) {
        run_ticks(m.tick - done);
        done = m.tick;
        EXPECT_EQ(rows_text(p, 11, 11), m.row) << "tick " << m.tick;
        EXPECT_EQ(states_text(p, 11, 11), m.states) << "tick " << m.tick;
        EXPECT_EQ(p->busy, m.busy) << "tick " << m.tick;
        if (m.busy) {
            ASSERT_NE(p->groups, nullptr);
            EXPECT_EQ(p->groups->timer, m.timer) << "tick " << m.tick;
        } else {
            EXPECT_EQ(p->groups, nullptr) << "tick " << m.tick;
        }
    }
}

// Swaps started in ticks 1, 2 and 3 at three places end in ticks 4, 5 and 6, in that order;
// a clear pending beside them keeps busy set to its own end.
TEST_F(GroupsTest, GroupsAdvanceIndependently) {
    Player *p = still_player();
    load_well(p, {"12....", "34....", "21....", "13....", "444..."});
    p->cursor_col = 0;
    hold(KEY_RSHIFT);
    for (int t = 1; t <= 3; t++) {
        p->cursor_row = 6 + t;
        p->input.taken[KEY_ROLE_SWAP] = 0; // a fresh press in every tick
        run_ticks(1);
    }
    release(KEY_RSHIFT);
    EXPECT_EQ(count_groups(p), 4); // three swaps and the clear of row 11
    const char *after[] = {"21....|34....|21....", "21....|43....|21....", "21....|43....|12...."};
    for (int t = 4; t <= 6; t++) {
        run_ticks(1);
        EXPECT_EQ(rows_text(p, 7, 9), after[t - 4]) << "tick " << t;
        EXPECT_EQ(count_groups(p), 4 - (t - 3)) << "tick " << t;
        EXPECT_EQ(p->busy, 1);
    }
    run_ticks(53);
    EXPECT_EQ(p->busy, 1);
    run_ticks(1);
    EXPECT_EQ(p->groups, nullptr);
    EXPECT_EQ(p->busy, 0);
}

// The swap made in the tick in which the clear ends keeps busy up, so nothing rises.
TEST_F(GroupsTest, SwapInTheClearsLastTickKeepsBusy) {
    Player *p = &players[0];
    load_well(p, {"12....", "21....", "111..."});
    run_ticks(1);
    ASSERT_EQ(p->busy, 1);
    p->rise_countdown = 0;
    int scroll = p->scroll;
    run_ticks(58);
    p->cursor_row = 9;
    p->cursor_col = 0;
    hold(KEY_RSHIFT);
    run_ticks(1); // tick 60: the clear ends, the swap begins
    EXPECT_EQ(rows_text(p, 11, 11), "......");
    EXPECT_EQ(count_groups(p), 1);
    EXPECT_EQ(p->busy, 1);
    run_ticks(3);
    EXPECT_EQ(p->busy, 0);
    EXPECT_EQ(p->scroll, scroll);
    run_ticks(1);
    EXPECT_EQ(p->scroll, scroll + 1);
}

TEST_F(GroupsTest, NewGroupsAndMembersGoAtTheHead) {
    ActionGroup *list = nullptr;
    ActionGroup *clear = new_group(&list, CLEAR_GROUP);
    ActionGroup *swap = new_group(&list, SWAP_GROUP);
    EXPECT_EQ(list, swap);
    EXPECT_EQ(swap->next, clear);
    EXPECT_EQ(clear->next, nullptr);
    EXPECT_EQ(clear->timer, 120);
    EXPECT_EQ(swap->timer, 1);
    EXPECT_EQ(swap->members, nullptr);
    GroupCell *a = add_group_cell(clear, 3, 4);
    GroupCell *b = add_group_cell(clear, 5, 1);
    EXPECT_EQ(clear->members, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->row, 3);
    EXPECT_EQ(a->col, 4);
    // Handed to a player, so that destroy_players frees them.
    players[0].groups = list;
}
