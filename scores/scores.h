// High scores: the ten-row table, its "scores" file, the name entry and the table screen.
#pragma once
#include <cstdint>

#include <allegro.h>

constexpr int SCORE_ROWS = 10;
constexpr int SCORE_FIELD = 20;    // bytes per text, terminator included
constexpr int NAME_MAX_TYPED = 18; // characters a player may type

struct ScoreTable {
    char score_texts[SCORE_ROWS][SCORE_FIELD];
    char names[SCORE_ROWS][SCORE_FIELD];
};

extern ScoreTable score_table;

void load_scores();
// Writes the table to "scores" in place of the old file. Returns null on success, otherwise
// a sentence saying which file could not be written and why; the old file is then left whole.
const char *save_scores();
// Called between writing the new file in full and putting it in place of "scores"; tests use it
// to stand in for a crash at that moment. Null in the game.
extern void (*after_scores_written)();
// Saves the table; when that fails, ends the game through fatal_error with the failure alone.
void save_scores_or_give_up();

void enter_high_scores();
void high_score_dialog(const char *initial_name, int32_t score);
void show_high_scores();
// Text centred on x with its top at y, over a black shadow 2 pixels right and down; drawn
// literally.
void draw_shadow_text(BITMAP *target, FONT *text_font, int16_t x, int16_t y, int colour,
                      const char *text);
