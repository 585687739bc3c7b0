// Wells built from text, keys held by hand, and ticks stepped one by one.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "well/well.h"

// A well as text, one string per row, top row first: '.' empty, '1'..'5' a colour.
using WellText = std::vector<std::string>;

// Empties rows 0..11, then writes rows so that the last string lands in row 11. Every cell
// written is IDLE with zero offsets. Row 12 becomes "123123" (it is never matched).
void load_well(Player *player, const WellText &rows);
// Rows first..last as text, '|' between rows.
std::string rows_text(const Player *player, int first, int last);
// States of rows first..last: I idle, S swapping, M matched, C clearing, H hovering, F falling,
// R reserved; '|' between rows.
std::string states_text(const Player *player, int first, int last);
// Blocks in rows 0..12.
int count_blocks(const Player *player);
int count_groups(const Player *player);

void hold(uint8_t scancode);
void release(uint8_t scancode);
void release_all_keys();
// Runs update_players and update_popups, as the match loop does, n times.
void run_ticks(int n);

// Each test starts with one player (seed 1), no keys held, no sounds, no popups, and the chain
// pictures cut; the wells are placed in a back buffer as in a match.
struct WellTest : testing::Test {
    BITMAP *back_buffer = nullptr;
    void SetUp() override;
    void TearDown() override;
    // Replaces the players with count new ones, placed as in a match.
    void start(int count);
    // The first player, with its rise held off for 255 ticks.
    Player *still_player();
};
