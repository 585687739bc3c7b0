// One logic tick of every well, and the player's own part of it: the cursor and the swap start.
#include "shell/input.h"
#include "steps.h"

bool key_pressed_once(Player *player, PlayerKey role) { return take_press(&player->input, role); }

// At most one move per tick; controls after the one that moved keep their presses for later ticks.
void cursor_step(Player *player) {
    if (key_pressed_once(player, KEY_ROLE_LEFT) && player->cursor_col > 0) {
        player->cursor_col--;
    } else if (key_pressed_once(player, KEY_ROLE_RIGHT) && player->cursor_col < WELL_COLUMNS - 2) {
        player->cursor_col++;
    } else if (key_pressed_once(player, KEY_ROLE_UP) && player->cursor_row > 0) {
        player->cursor_row--;
    } else if (key_pressed_once(player, KEY_ROLE_DOWN) && player->cursor_row < WELL_ROWS - 1) {
        player->cursor_row++;
    }
}

// Colours are not looked at: a block may swap into a gap, and two gaps may swap.
void swap_step(Player *player) {
    if (!key_pressed_once(player, KEY_ROLE_SWAP)) return;
    Cell *left = &player->cells[player->cursor_row][player->cursor_col];
    Cell *right = left + 1;
    if (left->state != IDLE || right->state != IDLE) return;
    left->state = SWAPPING;
    right->state = SWAPPING;
    ActionGroup *group = new_group(&player->groups, SWAP_GROUP);
    add_group_cell(group, player->cursor_row, player->cursor_col);
    player->busy = 1;
}

bool update_players() {
    bool topped_out = false;
    poll_pads();
    for (int i = 0; i < player_count; i++) {
        Player *player = &players[i];
        read_player_input(i, player->keys, &player->input);
        cursor_step(player);
        swap_step(player);
        if (player->busy == 0 && rise_step(player)) topped_out = true;
        gravity_pass(player);
        match_step(player, i);
        group_pass(player);
        if (!player->groups) player->busy = 0;
        if (player->topped_out) player->score = 0;
    }
    return topped_out;
}
