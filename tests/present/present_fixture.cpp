// Hand-made players and colour helpers for the presentation tests.
#include "present_fixture.h"

#include <cstdlib>

#include "shell/shell.h"
#include "support/test_allegro.h"

// Builds the players, tiles and chain pictures that drawing tests work on, and turns packed
// colours into values that can be compared and printed. make_test_players fills the global
// players, block_tiles and chain_images in one call, and its wells draw straight into the back
// buffer passed in.
int fixture_well_colour;

Rgb rgb_of(int colour) { return {getr(colour), getg(colour), getb(colour)}; }

Rgb rgb_at(BITMAP *bitmap, int x, int y) { return rgb_of(getpixel(bitmap, x, y)); }

Rgb blended(int over, int under, int alpha) {
    BITMAP *target = create_bitmap(1, 1);
    BITMAP *sprite = create_bitmap(1, 1);
    // Not putpixel: that would blend in whatever drawing mode the code under test left.
    clear_to_color(target, under);
    clear_to_color(sprite, over);
    // The blender is global and stays at this alpha after the return, so code relying on another
    // setting must set it again.
    set_trans_blender(0, 0, 0, alpha);
    draw_trans_sprite(target, sprite, 0, 0);
    Rgb result = rgb_at(target, 0, 0);
    destroy_bitmap(sprite);
    destroy_bitmap(target);
    return result;
}

void make_test_chain_images() {
    for (int i = 0; i < CHAIN_IMAGE_COUNT; i++) {
        // Pictures already present are kept, so repeated calls neither leak nor replace them.
        if (chain_images[i]) continue;
        chain_images[i] = create_bitmap(CELL_SIZE, CELL_SIZE);
        clear_to_color(chain_images[i], test_chain_colour(i));
    }
}

void make_test_tiles() {
    for (int k = 0; k <= BLOCK_COLOURS; k++) {
        if (block_tiles[k]) destroy_bitmap(block_tiles[k]);
        block_tiles[k] = create_bitmap(CELL_SIZE, CELL_SIZE);
        clear_to_color(block_tiles[k], test_tile_colour(k));
    }
}

void make_test_players(uint8_t count, BITMAP *back_buffer) {
    fixture_well_colour = makecol(30, 30, 90);
    make_test_tiles();
    make_test_chain_images();
    // calloc leaves scores, scroll and every cell not set below at zero. The old pointer is
    // overwritten, so earlier players must be freed first.
    players = static_cast<Player *>(calloc(count, sizeof(Player)));
    player_count = count;
    for (int i = 0; i < count; i++) {
        Player &p = players[i];
        p.background = create_bitmap(WELL_WIDTH, WELL_HEIGHT);
        clear_to_color(p.background, fixture_well_colour);
        p.well_x = WELL_LEFT[i];
        p.well_y = WELL_TOP;
        // The view shares back_buffer's pixels, so the buffer must outlive it.
        p.view = create_sub_bitmap(back_buffer, p.well_x, p.well_y, WELL_WIDTH, WELL_HEIGHT);
        p.cursor_frames[0] = static_cast<BITMAP *>(assets[CURSOR_A_BMP].dat);
        p.cursor_frames[1] = static_cast<BITMAP *>(assets[CURSOR_B_BMP].dat);
        p.cursor_col = 2;
        p.cursor_row = 5;
        p.rise_delay = 60;
        p.rise_countdown = 60;
        for (int c = 0; c < WELL_COLUMNS; c++)
            p.cells[INCOMING_ROW][c].colour = 1 + c % 2;
    }
}

void free_test_players() { destroy_players(); }
