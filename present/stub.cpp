// Placeholder until the presentation lands.
#include "present.h"
int32_t time_left;
bool menu_and_match() { return false; }
void draw_frame(BITMAP *, int16_t, int16_t, int16_t, int16_t) {}
void draw_wells() {}
void draw_scoreboard(BITMAP *, BITMAP *) {}
void draw_results() {}
