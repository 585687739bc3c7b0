// Lines, the chain score, the clear sound and where the popup starts.
#include <climits>

#include "shell/shell.h"
#include "support/test_allegro.h"
#include "well_fixture.h"

using MatchTest = WellTest;

// Each test lays a small well out as text, runs ticks and reads back cell states, groups, score,
// sounds and popups. The last line of a layout is row 11, so one string fills the bottom row and
// three strings fill rows 9 to 11. A match is followed from the scan that marks its cells, through
// the clear group that holds them, to the points, the sound and the popup made in the same tick.
// Tests that loop over cases start a new match for each one, because score, chain and groups
// belong to the match.
struct LineCase {
    const char *what;
    WellText well;
    int first;          // rows first..11 shown
    const char *states; // after one tick
    int members;        // cells in the one clear group
};

TEST_F(MatchTest, LinesClearWholeAsOneGroup) {
    const LineCase cases[] = {
        {"three across", {"111..."}, 11, "CCCIII", 3},
        {"four across", {".1111."}, 11, "ICCCCI", 4},
        {"five across", {"11111."}, 11, "CCCCCI", 5},
        {"six across", {"111111"}, 11, "CCCCCC", 6},
        {"two lines in one row", {"111222"}, 11, "CCCCCC", 6},
        {"three down", {"2.....", "2.....", "2....."}, 9, "CIIIII|CIIIII|CIIIII", 3},
        {"six down",
         {"3.....", "3.....", "3.....", "3.....", "3.....", "3....."},
         6,
         "CIIIII|CIIIII|CIIIII|CIIIII|CIIIII|CIIIII",
         6},
        {"a line across and one down, apart",
         {"....4.", "....4.", "111.4."},
         9,
         "IIIICI|IIIICI|CCCICI",
         6},
        {"L: the corner ends both lines; only the line across clears",
         {"1.....", "1.....", "111..."},
         9,
         "IIIIII|IIIIII|CCCIII",
         3},
        {"cross: the shared cell in the middle of both; only the line across clears",
         {".1....", "111...", "213..."},
         9,
         "IIIIII|CCCIII|IIIIII",
         3},
        {"four down sharing its end with three across: all six clear",
         {"1.....", "1.....", "1.....", "111..."},
         8,
         "CIIIII|CIIIII|CIIIII|CCCIII",
         6},
        {"two in a row do not match", {"11.22."}, 11, "IIIIII", 0},
    };
    for (const LineCase &tc : cases) {
        // The checks below expect exactly one sound, one popup and a score of 10, so nothing from
        // the previous case may remain when this one runs.
        start(1);
        Player *p = still_player();
        load_well(p, tc.well);
        run_ticks(1);
        EXPECT_EQ(states_text(p, tc.first, 11), tc.states) << tc.what;
        // Without a match the group list is null, so this case must finish before the checks that
        // read through p->groups.
        if (tc.members == 0) {
            EXPECT_EQ(p->groups, nullptr) << tc.what;
            EXPECT_EQ(p->score, 0) << tc.what;
            EXPECT_TRUE(played_sounds.empty()) << tc.what;
            EXPECT_EQ(popups, nullptr) << tc.what;
            continue;
        }
        // An ASSERT, since the next lines dereference p->groups and would crash on an empty list.
        ASSERT_EQ(count_groups(p), 1) << tc.what;
        EXPECT_EQ(p->groups->kind, CLEAR_GROUP) << tc.what;
        int members = 0;
        for (const GroupCell *m = p->groups->members; m; m = m->next) {
            EXPECT_EQ(p->cells[m->row][m->col].state, CLEARING) << tc.what;
            members++;
        }
        EXPECT_EQ(members, tc.members) << tc.what;
        EXPECT_EQ(p->busy, 1) << tc.what;
        // The first match of a chain scores 10 whatever its size: three cells and six cells give
        // the same.
        EXPECT_EQ(p->score, 10) << tc.what;
        EXPECT_EQ(p->chain, 1) << tc.what;
        EXPECT_EQ(played_sounds.size(), 1u) << tc.what;
        ASSERT_NE(popups, nullptr) << tc.what;
        EXPECT_EQ(popups->next, nullptr) << tc.what;
    }
}

TEST_F(MatchTest, ClearingCellsKeepTheirColours) {
    Player *p = still_player();
    load_well(p, {"111..."});
    run_ticks(1);
    // The cells are already CLEARING here, yet each still holds its colour.
    EXPECT_EQ(rows_text(p, 11, 11), "111...");
}

TEST_F(MatchTest, MovingBlocksNeverMatch) {
    const CellState moving[] = {HOVERING, FALLING, SWAPPING, CLEARING};
    for (CellState state : moving) {
        start(1);
        Player *p = still_player();
        load_well(p, {"111..."});
        // With the middle block out of play, the two idle ones beside it are too few for a line.
        // Only column 0 is checked afterwards, as column 1 carries the forced state.
        p->cells[11][1].state = state;
        run_ticks(1);
        EXPECT_EQ(states_text(p, 11, 11)[0], 'I') << "state " << state;
        EXPECT_EQ(p->score, 0) << "state " << state;
    }
}

// A line formed with the incoming row waits for the shift that brings that row into the well.
TEST_F(MatchTest, IncomingRowMatchesOnlyAfterItsShift) {
    Player *p = &players[0];
    load_well(p, {"2.....", "2....."});
    p->cells[INCOMING_ROW][0].colour = 2;
    // The first tick only takes the countdown from 1 to 0. The second finds it at 0 and moves
    // scroll past 31, which is the shift. After the first tick the three 2s already stand in one
    // column, but the lowest is in the incoming row and doesn't count.
    p->rise_countdown = 1;
    p->scroll = 31;
    run_ticks(1);
    EXPECT_EQ(p->groups, nullptr);
    run_ticks(1); // the shift, then the scans of the same tick
    EXPECT_EQ(states_text(p, 9, 11), "CIIIII|CIIIII|CIIIII");
}

// The third match continues the chain only because nothing rose in between.
TEST_F(MatchTest, ChainDoublesUntilTheStackRises) {
    Player *p = still_player();
    // Scores are running totals: 10, then 10 + 20 = 30, then 30 + 40 = 70.
    const std::pair<const char *, int> steps[] = {{"111...", 10}, {"222...", 30}, {"333...", 70}};
    for (auto [row, score] : steps) {
        load_well(p, {row});
        // Sixty ticks are enough for the clear to finish and its group to go, so the next row is
        // loaded into a well at rest.
        run_ticks(60);
        EXPECT_EQ(p->score, score) << row;
        EXPECT_EQ(p->groups, nullptr) << row;
    }
    EXPECT_EQ(p->chain, 3);
    // At 0 the next tick rises one pixel, which sets the chain back to 0. The fourth match then
    // scores 10 again: 70 + 10 = 80.
    p->rise_countdown = 0;
    run_ticks(1);
    load_well(p, {"444..."});
    run_ticks(1);
    EXPECT_EQ(p->score, 80);
    EXPECT_EQ(p->chain, 1);
}

// A block that lands in this tick's gravity pass can match in the same tick.
TEST_F(MatchTest, LandedBlockMatchesAtOnce) {
    Player *p = still_player();
    load_well(p, {"..1...", "11.2.."});
    // After 18 ticks the block still belongs to row 10 and has row 11 reserved below it. Tick 19
    // moves it into row 11, where it completes the line.
    run_ticks(18);
    EXPECT_EQ(states_text(p, 10, 11), "IIFIII|IIRIII");
    run_ticks(1);
    EXPECT_EQ(rows_text(p, 11, 11), "1112..");
    EXPECT_EQ(states_text(p, 11, 11), "CCCIII");
}

TEST_F(MatchTest, ScoreStopsAtTheLargestValueAndChainAt127) {
    // A match adds 10 doubled once per earlier chain step, so from chain 30 it would add 10 *
    // 2^30, far beyond 32 bits. The score must stop at INT32_MAX rather than wrap.
    const std::pair<int, int32_t> table[] = {{30, INT32_MAX}, {126, INT32_MAX}, {127, INT32_MAX}};
    for (auto [chain, score] : table) {
        start(1);
        Player *p = still_player();
        load_well(p, {"111..."});
        p->chain = chain;
        p->score = 5;
        run_ticks(1);
        EXPECT_EQ(p->score, score) << "chain " << chain;
        EXPECT_EQ(p->chain, chain == 127 ? 127 : chain + 1) << "chain " << chain;
    }
    start(1);
    Player *p = still_player();
    load_well(p, {"111..."});
    // Adding 10 lands exactly on the largest value. The second half starts one lower and must end
    // at INT32_MAX - 1, which shows that the limit doesn't act too early.
    p->score = INT32_MAX - 10;
    run_ticks(1);
    EXPECT_EQ(p->score, INT32_MAX);
    start(1);
    p = still_player();
    load_well(p, {"111..."});
    p->score = INT32_MAX - 11;
    run_ticks(1);
    EXPECT_EQ(p->score, INT32_MAX - 1);
}

TEST_F(MatchTest, ClearSoundPannedByPlayer) {
    start(2);
    for (int i = 0; i < 2; i++) {
        players[i].rise_countdown = 255;
        load_well(&players[i], {"111..."});
    }
    run_ticks(1);
    ASSERT_EQ(played_sounds.size(), 2u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(played_sounds[i].sample, CLEAR_SPL);
        // Pan 0 is full left and 255 full right. In Allegro a frequency of 1000 is the recorded
        // speed, so 2000 plays at double speed.
        EXPECT_EQ(played_sounds[i].pan, 255 * i);
        EXPECT_EQ(played_sounds[i].frequency, 2000);
    }
}

// One row above the first matched cell in reading order, scroll not counted.
TEST_F(MatchTest, PopupStartsAboveTheFirstMatchedCell) {
    start(2);
    Player *p = &players[1];
    players[0].rise_countdown = p->rise_countdown = 255;
    load_well(&players[0], {"......"});
    load_well(p, {"....3.", "....3.", "111.3."});
    p->scroll = 20;
    p->chain = 4;
    // Called directly because run_ticks also moves the popups, and the position wanted is the one
    // before any movement.
    update_players();
    ASSERT_NE(popups, nullptr);
    EXPECT_EQ(popups->next, nullptr);
    // Row 9, column 4 comes before the 1s of row 11 in reading order, giving y = 48 + 288 - 32 =
    // 304 and x = 384 + 128 = 512. A scroll of 20 changes neither.
    EXPECT_EQ(popups->y, 48 + 32 * 9 - 32);
    EXPECT_EQ(popups->x, 384 + 32 * 4);
    EXPECT_EQ(popups->image, chain_images[4]);
}
