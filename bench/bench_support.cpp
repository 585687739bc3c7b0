// The display-less library, the real catalogue, and the bot that plays the recorded match.
#include "bench_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <allegro.h>

#include "present/present.h"
#include "shell/shell.h"
#include "well/well.h"

static constexpr unsigned MATCH_SEED = 20261216;
static constexpr int SWAP_EVERY = 6; // ticks between one player's swaps
static std::vector<RecordedTick> recording;

static void no_vsync() {}

void start_bench_allegro() {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    static GFX_DRIVER graphics;
    graphics.name = graphics.desc = graphics.ascii_name = "bench screen";
    graphics.w = SCREEN_WIDTH;
    graphics.h = SCREEN_HEIGHT;
    graphics.vsync = no_vsync;
    gfx_driver = &graphics;
    screen = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    frame = screen;
    clear_bitmap(screen);
    make_colours();
    assets = load_datafile(STACKSWAP_DATAFILE);
    if (assets == nullptr || check_catalogue(assets) != nullptr) {
        fprintf(stderr, "cannot load %s; build it first\n", STACKSWAP_DATAFILE);
        exit(1);
    }
    cut_chain_images();
}

// True when the colours of row r, columns c and c+1 swapped would make a line of three.
static bool swap_makes_line(const Player *player, int r, int c) {
    Cell row[WELL_COLUMNS];
    for (int i = 0; i < WELL_COLUMNS; i++)
        row[i] = player->cells[r][i];
    std::swap(row[c].colour, row[c + 1].colour);
    for (int side = c; side <= c + 1; side++) {
        int colour = row[side].colour;
        if (colour == 0) continue;
        int across = 1;
        for (int i = side - 1; i >= 0 && row[i].colour == colour; i--)
            across++;
        for (int i = side + 1; i < WELL_COLUMNS && row[i].colour == colour; i++)
            across++;
        int down = 1;
        for (int j = r - 1; j >= 0 && player->cells[j][side].colour == colour; j--)
            down++;
        for (int j = r + 1; j < WELL_ROWS && player->cells[j][side].colour == colour; j++)
            down++;
        if (across >= 3 || down >= 3) return true;
    }
    return false;
}

// The bot's choice for one player in a tick where it swaps: a line-making swap of two idle
// cells when there is one, else a random pair.
static BotInput choose_swap(const Player *player, uint32_t *bot_random) {
    for (int r = WELL_ROWS - 1; r >= 0; r--)
        for (int c = 0; c < WELL_COLUMNS - 1; c++) {
            const Cell *left = &player->cells[r][c];
            if (left[0].state != IDLE || left[1].state != IDLE) continue;
            if (left[0].colour == left[1].colour) continue;
            if (swap_makes_line(player, r, c)) return {int8_t(r), int8_t(c), true};
        }
    // The bot's own numbers must not take any from the game's sequence, or the replay would differ.
    *bot_random ^= *bot_random << 13;
    *bot_random ^= *bot_random >> 17;
    *bot_random ^= *bot_random << 5;
    return {int8_t(*bot_random % WELL_ROWS), int8_t(*bot_random / 16 % (WELL_COLUMNS - 1)), true};
}

static void apply(const RecordedTick &tick) {
    for (int i = 0; i < player_count; i++) {
        players[i].cursor_row = tick.input[i].cursor_row;
        players[i].cursor_col = tick.input[i].cursor_col;
        key[players[i].keys[KEY_ROLE_SWAP]] = tick.input[i].swap_down;
    }
}

void restart_match(BITMAP *back_buffer) {
    if (players) destroy_players();
    clear_popups();
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    srand(MATCH_SEED);
    create_players(2);
    if (back_buffer) {
        for (uint8_t i = 0; i < 2; i++)
            place_well(i, back_buffer, WELL_LEFT[i], WELL_TOP);
    }
}

bool replay_tick(uint32_t t) {
    apply(recording[t]);
    bool topped_out = update_players();
    update_popups();
    return topped_out;
}

const std::vector<RecordedTick> &recorded_match() {
    if (!recording.empty()) return recording;
    restart_match(nullptr);
    uint32_t bot_random = MATCH_SEED;
    for (int t = 0; t < MATCH_TICKS; t++) {
        RecordedTick tick;
        for (int i = 0; i < 2; i++) {
            tick.input[i] = {players[i].cursor_row, players[i].cursor_col, false};
            if ((t + 3 * i) % SWAP_EVERY == 0)
                tick.input[i] = choose_swap(&players[i], &bot_random);
        }
        recording.push_back(tick);
        if (replay_tick(t)) break;
    }
    return recording;
}
