// Lines of three or more equal blocks at rest: one clear, one sound, one award and one popup per
// tick, however many lines were found; and the score they award.
#include <climits>
#include <cmath>

#include "shell/shell.h"
#include "steps.h"

constexpr int BASE_AWARD = 10;        // points of a clear at chain 0, doubled per chain step
constexpr int CHAIN_LIMIT = 127;      // chain stops here rather than wrap
constexpr int CLEAR_FREQUENCY = 2000; // the clear sound an octave up
constexpr int PAN_STEP = 255;         // hard left for the first player, hard right for the second

void add_score(Player *player, double amount) {
    double sum = static_cast<double>(player->score) + amount;
    player->score = sum >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
}

static bool links(const Cell &a, const Cell &b) {
    return a.state == IDLE && b.state == IDLE && a.colour != 0 && a.colour == b.colour;
}

// Walks count cells from first, step apart, and marks every run of three or more linked cells.
// A run is marked when it ends, so marks never cut a run short, but do stop later scans.
static bool mark_runs(Cell *first, int step, int count) {
    bool marked = false;
    int run = 0; // linking pairs in the current run
    for (int i = 0; i < count; i++) {
        bool linked = i + 1 < count && links(first[i * step], first[(i + 1) * step]);
        if (linked) {
            run++;
            continue;
        }
        if (run >= 2) {
            for (int j = i - run; j <= i; j++)
                first[j * step].state = MATCHED;
            marked = true;
        }
        run = 0;
    }
    return marked;
}

void match_step(Player *player, int index) {
    bool found = false;
    for (int r = 0; r < WELL_ROWS; r++)
        found |= mark_runs(player->cells[r], 1, WELL_COLUMNS);
    for (int c = 0; c < WELL_COLUMNS; c++)
        found |= mark_runs(&player->cells[0][c], WELL_COLUMNS, WELL_ROWS);
    if (!found) return;

    play_sound(CLEAR_SPL, PAN_STEP * index, CLEAR_FREQUENCY);
    ActionGroup *group = new_group(&player->groups, CLEAR_GROUP);
    add_score(player, BASE_AWARD * std::pow(2.0, player->chain));
    if (player->chain < CHAIN_LIMIT) player->chain++;

    bool first = true;
    for (int r = 0; r < WELL_ROWS; r++) {
        for (int c = 0; c < WELL_COLUMNS; c++) {
            Cell &cell = player->cells[r][c];
            if (cell.state != MATCHED) continue;
            if (first) {
                // One row above the cell, as it stands in the grid (scroll is not counted).
                spawn_popup(player->chain, player->well_y + CELL_SIZE * r - CELL_SIZE,
                            player->well_x + CELL_SIZE * c);
                first = false;
            }
            cell.state = CLEARING;
            add_group_cell(group, r, c);
        }
    }
    player->busy = 1;
}
