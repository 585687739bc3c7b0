// Match presentation: the menu, the fixed-rate match loop, the wells, the scoreboard and results.
#pragma once
#include <cstdint>

#include <allegro.h>

struct Player;

constexpr int32_t MATCH_TICKS = 7200; // two minutes

extern int32_t time_left; // ticks of match time left; written only by the match loop

// Shows the menu and plays one match; false when the player leaves from the menu.
bool menu_and_match();

// Bevelled half-transparent frame; leaves the blender at alpha 128 and the mode translucent.
void draw_frame(BITMAP *bitmap, int16_t x, int16_t y, int16_t width, int16_t height);

void draw_wells();
void draw_well(const Player *player);
void draw_scoreboard(BITMAP *back_buffer, BITMAP *match_background);
void draw_results();
