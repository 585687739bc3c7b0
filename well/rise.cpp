// The stack's rise: a pixel at a time, faster with the score or the raise key, and a new
// incoming row every 32 pixels.
#include <cstdlib>

#include "steps.h"

constexpr int SLOWEST_RISE = 60;   // ticks between pixels at a score below 10
constexpr int FASTEST_RISE = 5;    // reached at a score of 550
constexpr int SCORE_PER_STEP = 10; // points that take one tick off the delay

static bool raise_held(const Player *player) { return player->input.held[KEY_ROLE_RAISE] != 0; }

// Every column moves up a row; a fresh incoming row comes in below. True on a top-out.
static bool shift_rows(Player *player) {
    if (raise_held(player)) add_score(player, 1);
    for (int c = 0; c < WELL_COLUMNS; c++)
        for (int r = 0; r < WELL_ROWS; r++)
            player->cells[r][c] = player->cells[r + 1][c];

    Cell *incoming = player->cells[INCOMING_ROW];
    for (int c = 0; c < WELL_COLUMNS; c++) {
        int k;
        do {
            k = rand() % BLOCK_COLOURS + 1;
        } while (c >= 2 && incoming[c - 1].colour == k && incoming[c - 2].colour == k);
        incoming[c] = Cell{static_cast<uint8_t>(k), IDLE, 0, 0, 0};
    }

    player->scroll = 0;
    if (player->cursor_row > 0) player->cursor_row--;
    for (int c = 0; c < WELL_COLUMNS; c++) {
        if (player->cells[0][c].colour != 0) {
            player->topped_out = 1;
            return true;
        }
    }
    return false;
}

bool rise_step(Player *player) {
    if (player->rise_countdown > 0 && !raise_held(player)) {
        player->rise_countdown--;
        return false;
    }
    player->chain = 0;
    player->scroll++;
    bool topped_out = player->scroll >= ROW_PIXELS && shift_rows(player);
    int delay = SLOWEST_RISE - player->score / SCORE_PER_STEP;
    if (delay < FASTEST_RISE) delay = FASTEST_RISE;
    player->rise_delay = delay;
    player->rise_countdown = delay;
    return topped_out;
}
