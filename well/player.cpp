// Player records for one match: creation with the starting stacks, the wells' place on the
// screen, and their end.
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"
#include "steps.h"

Player *players;
uint8_t player_count;
BITMAP *block_tiles[BLOCK_COLOURS + 1];

constexpr int FIRST_STACK_ROW = 6;    // the starting stack fills rows 6..12
constexpr int TILE_STRIP_WIDTH = 640; // pixels of the tile strip that are looked at

// Key sets in the order of PlayerKey: one player, then the two of a two-player match.
static const uint8_t solo_keys[KEY_ROLE_COUNT] = {KEY_UP,    KEY_DOWN,   KEY_LEFT,
                                                  KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL};
static const uint8_t duo_keys[2][KEY_ROLE_COUNT] = {
    {KEY_W, KEY_S, KEY_A, KEY_D, KEY_LSHIFT, KEY_LCONTROL},
    {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL}};

static BITMAP *new_bitmap(int w, int h) {
    BITMAP *b = create_bitmap(w, h);
    if (!b) fatal_error("StackSwap ran out of memory for a well picture.");
    return b;
}

// Random colours that make no line of three with the two cells to the left or the two above.
static void fill_starting_stack(Player *player) {
    for (int r = FIRST_STACK_ROW; r <= INCOMING_ROW; r++) {
        for (int c = 0; c < WELL_COLUMNS; c++) {
            int k;
            for (;;) {
                k = rand() % BLOCK_COLOURS + 1;
                if (c >= 2 && player->cells[r][c - 1].colour == k &&
                    player->cells[r][c - 2].colour == k)
                    continue;
                if (player->cells[r - 1][c].colour == k && player->cells[r - 2][c].colour == k)
                    continue;
                break;
            }
            player->cells[r][c] = Cell{static_cast<uint8_t>(k), IDLE, 0, 0, 0};
        }
    }
}

// The tile strip is drawn masked over the mask colour, so its transparent pixels stay so.
static void cut_block_tiles() {
    BITMAP *strip = asset_bitmap(TILES_BMP);
    BITMAP *scratch = new_bitmap(TILE_STRIP_WIDTH, CELL_SIZE);
    clear_to_color(scratch, bitmap_mask_color(scratch));
    draw_sprite(scratch, strip, 0, 0);
    for (int k = 0; k <= BLOCK_COLOURS; k++) {
        if (block_tiles[k]) destroy_bitmap(block_tiles[k]);
        block_tiles[k] = new_bitmap(CELL_SIZE, CELL_SIZE);
        clear_bitmap(block_tiles[k]);
        blit(scratch, block_tiles[k], CELL_SIZE * k, 0, 0, 0, CELL_SIZE, CELL_SIZE);
    }
    destroy_bitmap(scratch);
}

void init_player(Player *player) {
    for (int r = 0; r < WELL_ROWS; r++)
        for (int c = 0; c < WELL_COLUMNS; c++)
            player->cells[r][c] = Cell{0, IDLE, 0, 0, 0};
    fill_starting_stack(player);

    BITMAP *picture = asset_bitmap(WELL_BMP);
    player->background = new_bitmap(WELL_WIDTH, WELL_HEIGHT);
    stretch_blit(picture, player->background, 0, 0, picture->w, picture->h, 0, 0, WELL_WIDTH,
                 WELL_HEIGHT);
    cut_block_tiles();
    player->cursor_frames[0] = asset_bitmap(CURSOR_A_BMP);
    player->cursor_frames[1] = asset_bitmap(CURSOR_B_BMP);

    player->well_x = 0;
    player->well_y = 0;
    player->cursor_col = 2;
    player->cursor_row = 5;
    player->busy = 0;
    player->scroll = 10;
    player->rise_delay = 60;
    player->rise_countdown = 60;
    player->groups = nullptr;
    player->chain = 0;
}

void create_players(uint8_t count) {
    players = static_cast<Player *>(calloc(count, sizeof(Player)));
    if (!players) fatal_error("StackSwap ran out of memory for the players.");
    for (int i = 0; i < count; i++) {
        memcpy(players[i].keys, count == 1 ? solo_keys : duo_keys[i], KEY_ROLE_COUNT);
        players[i].score = 0;
    }
    player_count = count;
    // The second player's stack comes first from the random sequence.
    for (int i = count - 1; i >= 0; i--) {
        players[i].topped_out = 0;
        init_player(&players[i]);
    }
    // The left well shows the picture mirrored; mask-coloured pixels keep its own.
    if (player_count == 2) draw_sprite_h_flip(players[0].background, players[1].background, 0, 0);
}

void place_well(uint8_t index, BITMAP *parent, int16_t x, int16_t y) {
    Player *player = &players[index];
    player->view = create_sub_bitmap(parent, x, y, WELL_WIDTH, WELL_HEIGHT);
    if (!player->view) fatal_error("StackSwap ran out of memory for a well view.");
    player->well_x = x;
    player->well_y = y;
}

void destroy_players() {
    for (int i = 0; i < player_count; i++) {
        if (players[i].background) destroy_bitmap(players[i].background);
        if (players[i].view) destroy_bitmap(players[i].view);
    }
    for (int i = 0; i < player_count; i++)
        free_groups(&players[i].groups);
    free(players);
    players = nullptr;
}
