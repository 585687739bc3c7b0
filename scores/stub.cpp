// Placeholder until the high scores land.
#include "scores.h"
ScoreTable score_table;
void load_scores() {}
const char *save_scores() { return nullptr; }
void enter_high_scores() {}
void high_score_dialog(const char *, int32_t) {}
void show_high_scores() {}
void draw_shadow_text(BITMAP *, FONT *, int16_t, int16_t, int, const char *) {}
