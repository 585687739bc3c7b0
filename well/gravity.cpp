// Gravity: blocks over a gap hover, then fall 16 pixels a tick, claiming the cell they enter.
#include "steps.h"

static bool free_cell(const Cell &cell) { return cell.colour == 0 && cell.state == IDLE; }
static bool on_the_move(const Cell &cell) {
    return cell.state == HOVERING || cell.state == FALLING;
}

// A falling block that has covered its row enters the cell below, or lands where it is when
// that cell was taken meanwhile (a block that hovered only because the one under it moved
// reserved nothing, so a swap may have filled or claimed the cell).
static void move_down(Player *player, int r, int c) {
    Cell &block = player->cells[r][c];
    Cell &below = player->cells[r + 1][c];
    if (below.colour != 0 || (below.state != IDLE && below.state != RESERVED)) {
        block.state = IDLE;
        block.fall_offset = 0;
        return;
    }
    // The cell below is empty, so it lies in rows 1..11 and row r + 2 exists.
    Cell &two_below = player->cells[r + 2][c];
    CellState next = IDLE;
    if (free_cell(two_below)) {
        next = FALLING;
        two_below.state = RESERVED;
    } else if (two_below.state == FALLING) {
        next = FALLING;
    }
    below.colour = block.colour;
    below.state = next;
    block.colour = 0;
    block.state = IDLE;
    block.fall_offset = 0;
}

// Bottom to top, so a block that moved is not seen again and a block sees the new state of the
// one under it in the same pass.
void gravity_pass(Player *player) {
    for (int c = 0; c < WELL_COLUMNS; c++) {
        for (int r = WELL_ROWS - 1; r >= 0; r--) {
            Cell &cell = player->cells[r][c];
            if (cell.colour == 0) continue;
            Cell &below = player->cells[r + 1][c];
            switch (cell.state) {
            case HOVERING:
                if (cell.hover_timer == 0)
                    cell.state = FALLING;
                else
                    cell.hover_timer--;
                break;
            case FALLING:
                cell.fall_offset += FALL_STEP;
                if (cell.fall_offset >= ROW_PIXELS - 1) move_down(player, r, c);
                break;
            case IDLE:
                if (free_cell(below)) {
                    cell.state = HOVERING;
                    cell.hover_timer = HOVER_TICKS;
                    below.state = RESERVED;
                } else if (on_the_move(below)) {
                    cell.state = HOVERING;
                    cell.hover_timer = HOVER_TICKS;
                }
                break;
            default: break;
            }
        }
    }
}
