// Many matches of random key states, with the well's invariants checked after every tick.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "well_fixture.h"

namespace {

// Matches are played with random keys, and each tick is checked against rules that must hold
// whatever the player does. Before an update a snapshot records what the tick may remove or add.
// Afterwards the check compares cells, groups and the number of blocks with it and adds to the
// running figures. A match ends at this many ticks or at the first top-out, and a failure carries
// the seed and tick needed to repeat it. Keys come from a seeded generator and stacks from rand(),
// so both must be seeded for a match to replay.
constexpr int MATCH_TICKS = 7200;

// Sums over all matches of a run, except the two best values, which are maxima.
struct Figures {
    long matches = 0, ticks = 0, clears = 0, shifts = 0, top_outs = 0, swaps = 0;
    int best_chain = 0;
    int32_t best_score = 0;
};

// What a player's tick must account for, taken before it runs.
struct Before {
    int blocks, row0_blocks, finishing, scroll;
    uint8_t topped_out;
};

Before take_before(const Player *p) {
    Before b{count_blocks(p), 0, 0, p->scroll, p->topped_out};
    // Blocks in row 0 are pushed out if this tick shifts the rows, so the block count has to allow
    // for them.
    for (int c = 0; c < WELL_COLUMNS; c++)
        b.row0_blocks += p->cells[0][c].colour != 0;
    // A clear whose timer is 2 or less completes in this tick's group pass.
    for (const ActionGroup *g = p->groups; g; g = g->next)
        if (g->kind == CLEAR_GROUP && g->timer <= 2)
            for (const GroupCell *m = g->members; m; m = m->next)
                b.finishing++;
    return b;
}

// Checks one player after a tick; returns false at the first fault, with a message.
::testing::AssertionResult check_player(const Player *p, const Before &before, Figures &fig) {
    // Row and column stay at -1 for faults that concern the player and not one cell. The whole
    // well is printed with each fault, incoming row included.
    auto fail = [&](const char *what, int r = -1, int c = -1) {
        return ::testing::AssertionFailure() << what << " at row " << r << " col " << c << "\n"
                                             << rows_text(p, 0, 12) << "\n"
                                             << states_text(p, 0, 12);
    };
    // The cursor covers its own column and the one to the right, so it stops at 4 in a well of six
    // columns.
    if (p->cursor_col < 0 || p->cursor_col > 4) return fail("cursor column");
    if (p->cursor_row < 0 || p->cursor_row > 11) return fail("cursor row");
    if (p->scroll < 0 || p->scroll > 31) return fail("scroll");
    if (p->rise_delay < 5 || p->rise_delay > 60) return fail("rise_delay");
    if (p->rise_countdown > p->rise_delay) return fail("rise_countdown");
    if (p->chain < 0) return fail("chain");
    if (p->score < 0) return fail("score");
    // busy and the group list must agree in both directions.
    if ((p->busy != 0) != (p->groups != nullptr)) return fail("busy without groups or back");

    for (int c = 0; c < WELL_COLUMNS; c++) {
        const Cell &cell = p->cells[INCOMING_ROW][c];
        if (cell.colour < 1 || cell.colour > 5 || cell.state != IDLE || cell.fall_offset ||
            cell.slide_offset)
            return fail("incoming row", INCOMING_ROW, c);
    }
    for (int r = 0; r < WELL_ROWS; r++) {
        for (int c = 0; c < WELL_COLUMNS; c++) {
            const Cell &cell = p->cells[r][c];
            if (cell.colour > 5 || cell.state > RESERVED) return fail("bad cell", r, c);
            // MATCHED exists only inside a tick: the scan's marks must have become CLEARING before
            // the tick ends.
            if (cell.state == MATCHED) return fail("MATCHED between ticks", r, c);
            // A reserved cell is an empty one claimed by the block about to enter it.
            if (cell.state == RESERVED && cell.colour) return fail("filled RESERVED", r, c);
            bool moving = cell.state == HOVERING || cell.state == FALLING;
            if (moving && !cell.colour) return fail("empty cell hovers or falls", r, c);
            // Between ticks a block is either level with its cell or 16 pixels off it, and the
            // second is allowed only while it falls.
            if (cell.fall_offset && (cell.state != FALLING || cell.fall_offset != 16))
                return fail("fall_offset off a falling block", r, c);
            if (cell.slide_offset && cell.state != SWAPPING) return fail("slide_offset", r, c);
            // A claim belongs to the block above; in row 0 it may outlive a discarded block.
            if (cell.state == RESERVED && r > 0 && p->cells[r - 1][c].state != HOVERING &&
                p->cells[r - 1][c].state != FALLING)
                return fail("RESERVED with no block above on its way", r, c);
        }
    }

    // Every SWAPPING or CLEARING cell belongs to exactly one group of its kind.
    bool grouped[WELL_ROWS][WELL_COLUMNS] = {};
    for (const ActionGroup *g = p->groups; g; g = g->next) {
        int members = 0;
        for (const GroupCell *m = g->members; m; m = m->next) {
            members++;
            if (m->row < 0 || m->row > 11 || m->col < 0 || m->col > 5)
                return fail("member outside the well", m->row, m->col);
            // A swap group has a single member, the left cell, which stands for that cell and its
            // right neighbour. A clear group lists every cell.
            int cells = g->kind == SWAP_GROUP ? 2 : 1;
            for (int k = 0; k < cells; k++) {
                if (m->col + k > 5) return fail("swap off the edge", m->row, m->col);
                CellState want = g->kind == SWAP_GROUP ? SWAPPING : CLEARING;
                if (p->cells[m->row][m->col + k].state != want)
                    return fail("group cell in the wrong state", m->row, m->col + k);
                // A reference, so that the test and the mark below use the same entry. A cell met
                // twice would be finished by two groups.
                bool &seen = grouped[m->row][m->col + k];
                if (seen) return fail("cell in two groups", m->row, m->col + k);
                seen = true;
            }
        }
        // A swap's timer reads 1 after every tick.
        if (g->kind == SWAP_GROUP && (members != 1 || g->timer != 1)) return fail("swap group");
        // A clear needs at least three cells. Its timer never reads below 2 between ticks, which
        // is why take_before treats 2 as the last tick of a clear.
        if (g->kind == CLEAR_GROUP && (members < 3 || g->timer < 2 || g->timer > 118))
            return fail("clear group");
    }
    // The loop above went from groups to cells. This one goes from cells to groups and finds cells
    // left in a state that no group will end.
    for (int r = 0; r < WELL_ROWS; r++)
        for (int c = 0; c < WELL_COLUMNS; c++) {
            CellState s = p->cells[r][c].state;
            if ((s == SWAPPING || s == CLEARING) && !grouped[r][c])
                return fail("SWAPPING or CLEARING cell with no group", r, c);
        }

    // Blocks leave only by a clear or over the top at a shift; a shift brings six.
    bool shifted = p->scroll < before.scroll;
    // With 40 blocks, a finishing clear of three leaves 37. A shift that pushes one block out of
    // row 0 gives 40 + 6 - 1 = 45.
    int expected = before.blocks - before.finishing + (shifted ? 6 - before.row0_blocks : 0);
    if (count_blocks(p) != expected) return fail("blocks lost or made");

    // Adds at most one per player and tick, even when two clears finish together.
    fig.clears += before.finishing > 0;
    fig.shifts += shifted;
    if (p->chain > fig.best_chain) fig.best_chain = p->chain;
    if (p->score > fig.best_score) fig.best_score = p->score;
    return ::testing::AssertionSuccess();
}

// Each key goes down or up at random; how often depends on the match's temper.
struct KeyPlan {
    // Chances per tick. The first two flip a key whichever way it stands. The raise key has
    // separate chances for going down and coming up, so that it can be rare but long, or frequent
    // but short.
    double move, swap, raise_on, raise_off;
};

// Each player uses six random numbers per call whatever the outcome, so the sequence of keys
// depends only on the generator's seed, the plan and the number of players.
void random_keys(std::mt19937 &gen, const KeyPlan &plan) {
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 0; i < player_count; i++) {
        const uint8_t *keys = players[i].keys;
        // Relies on the four direction roles having consecutive values.
        for (int role = KEY_ROLE_UP; role <= KEY_ROLE_RIGHT; role++)
            if (u(gen) < plan.move) key[keys[role]] = !key[keys[role]];
        if (u(gen) < plan.swap) key[keys[KEY_ROLE_SWAP]] = !key[keys[KEY_ROLE_SWAP]];
        uint8_t raise = keys[KEY_ROLE_RAISE];
        // With 0.05 and 0.02 a raised key goes down after about 20 ticks and stays down for about
        // 50.
        if (u(gen) < (key[raise] ? plan.raise_off : plan.raise_on)) key[raise] = !key[raise];
    }
}

// One match as the match loop runs it: until time is up or a player tops out.
::testing::AssertionResult run_match(unsigned seed, int count, Figures &fig) {
    // The first plan never raises, because no number drawn is below 0.0. The last raises most of
    // the time, which fills the well quickly.
    static const KeyPlan plans[] = {{0.3, 0.5, 0.0, 1.0},
                                    {0.2, 0.4, 0.002, 0.2},
                                    {0.4, 0.6, 0.01, 0.05},
                                    {0.1, 0.2, 0.05, 0.02}};
    // The caller's seeds step by 7919, which leaves 3 when divided by 4, so successive matches go
    // through all four plans and 120 matches use each one 30 times.
    const KeyPlan &plan = plans[seed % 4];
    std::mt19937 gen(seed);
    release_all_keys();
    srand(seed);
    create_players(count);
    clear_popups();
    fig.matches++;
    for (int tick = 0; tick < MATCH_TICKS; tick++) {
        random_keys(gen, plan);
        // Both snapshots are taken after the keys change and before the one update that moves both
        // players.
        Before before[2];
        for (int i = 0; i < count; i++) {
            before[i] = take_before(&players[i]);
            for (const ActionGroup *g = players[i].groups; g; g = g->next)
                fig.swaps += g->kind == SWAP_GROUP &&
                             players[i].cells[g->members->row][g->members->col].slide_offset == 24;
        }
        bool topped = update_players();
        update_popups();
        fig.ticks++;
        bool newly_topped = false;
        for (int i = 0; i < count; i++) {
            ::testing::AssertionResult ok = check_player(&players[i], before[i], fig);
            if (!ok)
                return ok << "\nseed " << seed << ", " << count << " players, tick " << tick
                          << ", player " << i;
            // update_players must report true only in the tick when a player first tops out, so
            // the flag is compared with its value before the tick.
            newly_topped |= players[i].topped_out && !before[i].topped_out;
            if (players[i].topped_out && players[i].score != 0)
                return ::testing::AssertionFailure() << "topped-out player keeps a score";
        }
        if (topped != newly_topped)
            return ::testing::AssertionFailure() << "update_players result, seed " << seed;
        for (const Popup *pop = popups; pop; pop = pop->next)
            if (pop->life < 0 || pop->life > 32)
                return ::testing::AssertionFailure() << "popup life " << pop->life;
        if (topped) {
            fig.top_outs++;
            break;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult play_match(unsigned seed, int count, Figures &fig) {
    ::testing::AssertionResult result = run_match(seed, count, fig);
    // run_match returns from many places on a fault. Cleaning up here covers all of them, so a
    // failed match leaves no players, popups or held keys behind.
    destroy_players();
    clear_popups();
    release_all_keys();
    return result;
}

} // namespace

TEST(SoakTest, RandomKeyMatchesKeepTheWellsSound) {
    // These tests use no fixture, and clears spawn popups that take their picture from this array.
    // Cutting again when the strip is already gone changes nothing.
    cut_chain_images();
    const int matches_per_count = 120;
    Figures fig;
    auto begin = std::chrono::steady_clock::now();
    for (int count = 1; count <= 2; count++)
        for (unsigned seed = 1; seed <= matches_per_count; seed++)
            ASSERT_TRUE(play_match(seed * 7919 + count, count, fig));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    printf("soak: %ld matches (%d with one player, %d with two), %ld ticks, %.2f s; %ld clears, "
           "%ld swaps, %ld row shifts, %ld top-outs, best chain %d, best score %d\n",
           fig.matches, matches_per_count, matches_per_count, fig.ticks, seconds, fig.clears,
           fig.swaps, fig.shifts, fig.top_outs, fig.best_chain, fig.best_score);
    // The soak is only worth its time if the random keys reach what it watches.
    EXPECT_GT(fig.clears, 1000);
    // Low figures would mean that the keys hardly play the game, and the checks above would then
    // pass without testing much.
    EXPECT_GT(fig.top_outs, 10);
    EXPECT_GE(fig.best_chain, 3);
}

// One seed and one sequence of key states give the same match.
TEST(SoakTest, SameSeedAndKeysReplayTheSameMatch) {
    cut_chain_images();
    std::string finals[2];
    for (std::string &final_state : finals) {
        // Both sources of chance restart for each pass: this generator for the keys and srand for
        // the stacks and incoming rows.
        std::mt19937 gen(5);
        srand(77);
        create_players(2);
        for (int tick = 0; tick < 3000; tick++) {
            random_keys(gen, {0.3, 0.5, 0.003, 0.1});
            // The result is ignored, so play goes on after a top-out and both passes run the full
            // 3000 ticks.
            update_players();
        }
        for (int i = 0; i < 2; i++)
            final_state += rows_text(&players[i], 0, 12) + states_text(&players[i], 0, 12) +
                           std::to_string(players[i].score) + "/" +
                           std::to_string(players[i].scroll) + ";";
        destroy_players();
        release_all_keys();
    }
    // Compares colours and states of all 13 rows, the score and the scroll of both players.
    EXPECT_EQ(finals[0], finals[1]);
}
