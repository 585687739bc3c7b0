// Match presentation: the menu, the fixed-rate match loop, the wells, the scoreboard and results.
#pragma once
#include <cstdint>

#include <allegro.h>

#include "well/well.h"

constexpr int32_t MATCH_TICKS = 7200; // two minutes

extern int32_t time_left; // ticks of match time left; written only by the match loop

// A rectangle of the screen.
struct ScreenBox {
    int16_t x;      // pixels
    int16_t y;      // pixels
    int16_t width;  // pixels
    int16_t height; // pixels
};

// The scoreboard above the wells and between them: where each text goes, and the box of the
// match background put back behind it before each redraw.
constexpr int16_t SCORE_TOP = 12;                              // both scores' text
constexpr int16_t LEFT_SCORE_X = WELL_LEFT[0];                 // player 1's score starts here
constexpr int16_t RIGHT_SCORE_END = WELL_LEFT[1] + WELL_WIDTH; // player 2's score ends here
constexpr ScreenBox LEFT_SCORE_BOX = {LEFT_SCORE_X, 14, 100, 24};
constexpr ScreenBox RIGHT_SCORE_BOX = {RIGHT_SCORE_END - 100, 14, 100, 24};
constexpr ScreenBox CLOCK_BORDER = {280, 124, 80, 40}; // drawn on the match background
constexpr ScreenBox CLOCK_BOX = {290, 130, 60, 25};    // inside the border
// The clock's text is centred in its box, at the box's top.
constexpr int16_t CLOCK_CENTRE = CLOCK_BOX.x + CLOCK_BOX.width / 2;
constexpr int16_t CLOCK_TOP = CLOCK_BOX.y;

// Shows the menu and plays one match; false when the player leaves from the menu.
bool menu_and_match();

// A bevelled half-transparent border round the box ("frame" in its name is the border, not the
// picture); leaves the blender at alpha 128 and the mode translucent.
void draw_frame(BITMAP *bitmap, int16_t x, int16_t y, int16_t width, int16_t height);

void draw_wells();
void draw_well(const Player *player);
void draw_scoreboard(BITMAP *back_buffer, BITMAP *match_background);
void draw_results();
