// The steps of one player's tick, shared between the files of the well and nowhere else.
#pragma once
#include "well.h"

constexpr int ROW_PIXELS = CELL_SIZE; // pixels of rise that bring in one row
constexpr int HOVER_TICKS = 15;       // hover_timer when a block starts to hover
constexpr int FALL_STEP = 16;         // pixels a falling block moves per tick
constexpr int SLIDE_STEP = 8;         // pixels a swapping block moves per tick
constexpr int CLEAR_TIMER = 120;      // ActionGroup::timer of a new clear
constexpr int SWAP_TIMER = 1;         // ActionGroup::timer of a new swap
constexpr int GROUP_TIMER_STEP = 2;   // taken off every timer in each group pass

// Cursor moves and swap start.
void cursor_step(Player *player);
void swap_step(Player *player);
// One tick of rise; true when a row shift pushed blocks into row 0.
bool rise_step(Player *player);
void gravity_pass(Player *player);
// Match scans and the start of a clear; index sets the sound's pan.
void match_step(Player *player, int index);
// Adds to the score, stopping at the largest value it can hold; the rise adds a point too.
void add_score(Player *player, double amount);
void group_pass(Player *player);
// Frees a list of groups with their members.
void free_groups(ActionGroup **list);
