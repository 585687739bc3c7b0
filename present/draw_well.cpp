// Drawing the wells, the only code built twice: with SOLID_BLOCKS the settled blocks are opaque
// (stackswap-solid), otherwise the well's background shows through them (stackswap).
#include "present.h"
#include "shell/shell.h"
#include "well/well.h"

constexpr int SETTLED_ALPHA = 192;
constexpr int INCOMING_ALPHA = 224;
constexpr int CLEARING_ALPHA_BASE = 48; // added to the clear group's timer: fades as it runs down
constexpr int CURSOR_OVERHANG = 6;      // pixels the cursor picture reaches beyond its cells
constexpr uint32_t BLINK_TICKS = 16;    // ticks per cursor picture

static void draw_settled_block(BITMAP *view, BITMAP *tile, int x, int y) {
#ifdef SOLID_BLOCKS
    draw_sprite(view, tile, x, y);
#else
    draw_trans_sprite(view, tile, x, y);
#endif
}

void draw_well(const Player *player) {
    BITMAP *view = player->view;
    int scroll = player->scroll;
    blit(player->background, view, 0, 0, 0, 0, WELL_WIDTH, WELL_HEIGHT);

    set_trans_blender(0, 0, 0, SETTLED_ALPHA);
    for (int row = 0; row < WELL_ROWS; row++) {
        for (int col = 0; col < WELL_COLUMNS; col++) {
            const Cell &cell = player->cells[row][col];
            if (cell.colour == 0 || cell.state == CLEARING) continue;
            draw_settled_block(view, block_tiles[cell.colour], CELL_SIZE * col + cell.slide_offset,
                               CELL_SIZE * row + cell.fall_offset - scroll);
        }
    }

    // Clearing blocks stand still in their cells while they fade.
    for (const ActionGroup *group = player->groups; group; group = group->next) {
        if (group->kind != CLEAR_GROUP) continue;
        set_trans_blender(0, 0, 0, group->timer + CLEARING_ALPHA_BASE);
        for (const GroupCell *member = group->members; member; member = member->next) {
            const Cell &cell = player->cells[member->row][member->col];
            draw_trans_sprite(view, block_tiles[cell.colour], CELL_SIZE * member->col,
                              CELL_SIZE * member->row - scroll);
        }
    }

    set_trans_blender(0, 0, 0, INCOMING_ALPHA);
    for (int col = 0; col < WELL_COLUMNS; col++)
        draw_trans_sprite(view, block_tiles[player->cells[INCOMING_ROW][col].colour],
                          CELL_SIZE * col, WELL_HEIGHT - scroll);

    BITMAP *cursor = player->cursor_frames[(tick_count / BLINK_TICKS) % 2];
    draw_sprite(view, cursor, CELL_SIZE * player->cursor_col - CURSOR_OVERHANG,
                CELL_SIZE * player->cursor_row - scroll - CURSOR_OVERHANG);
}

void draw_wells() {
    for (int i = player_count - 1; i >= 0; i--)
        draw_well(&players[i]);
}
