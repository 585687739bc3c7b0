// High scores: the ten-row table, its order and its "scores" file, the name entry and the table
// screen.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include <allegro.h>

constexpr int SCORE_ROWS = 10;
constexpr int SCORE_FIELD = 20;    // bytes per text, terminator included
constexpr int NAME_MAX_TYPED = 18; // characters a player may type

struct ScoreTable {
    char score_texts[SCORE_ROWS][SCORE_FIELD];
    char names[SCORE_ROWS][SCORE_FIELD];
};

extern ScoreTable score_table;

// The entries this run put in the table with insert_score, oldest first, that no save has put in
// the file yet.
struct AddedScore {
    char name[SCORE_FIELD];
    int32_t score;
};
extern std::vector<AddedScore> unsaved_scores;

// Reads "scores" into the table; a file that is not a regular file of a sane size is left alone
// and the table starts from the default, with a line on standard error naming the file.
void load_scores();
// Under the table's lock, reads "scores" as it is now, puts in the unsaved entries by the table's
// rules, and writes the result to a temporary file renamed over the old one: so a second copy of
// the game that saved meanwhile keeps its names. Where "scores" cannot be read as a table, the
// table in memory is written instead. On success the table in memory becomes what was written and
// no entry is unsaved; returns null. Otherwise a sentence saying which file could not be written
// and why, kept in a static buffer until the next save; the old file is then left whole.
const char *save_scores();
// Called with the temporary file just made, before a byte is written to it; tests use it to stand
// in for a full disk. Null in the game.
extern void (*after_scores_file_made)(FILE *file);
// Called between writing the temporary file in full and renaming it over "scores"; tests use it
// to stand in for a crash at that moment. Null in the game.
extern void (*after_scores_written)();
// Saves the table; when that fails, ends the game through fatal_error with the failure alone.
void save_scores_or_give_up();

// The table's order: the first row whose score is not higher takes a new entry, so an equal score
// goes above. A stored score counts by its leading digits (none make 0) and stops at the 32-bit
// limits. The row the score would take, or -1 when it is below every row.
int table_row_for(int32_t score);
// Puts name and score into row (0..9): the rows from there move down one and the last one goes.
// The entry is noted in unsaved_scores for the next save.
void insert_score(int row, const char *name, int32_t score);

// The score screens' layout (pixels; texts centred on the screen unless said) and what they read.
constexpr int16_t NEW_HIGH_SCORE_TOP = 100; // the name entry's heading
constexpr int16_t NAME_PROMPT_TOP = 200;
constexpr int16_t NAME_TOP = 250; // the name being typed
constexpr int16_t TABLE_HEADING_TOP = 16;
constexpr int16_t TABLE_ROW_TOP = 95; // row 0; each row below is TABLE_ROW_PITCH lower
constexpr int16_t TABLE_ROW_PITCH = 32;
constexpr int16_t TABLE_NAME_CENTRE = 220;  // screen x the names are centred on
constexpr int16_t TABLE_SCORE_CENTRE = 420; // screen x the scores are centred on
// The typed name's green, as makecol takes it.
constexpr int NAME_RED = 0;
constexpr int NAME_GREEN = 192;
constexpr int NAME_BLUE = 0;
// readkey()'s character for the keys that edit the name besides letters and space.
constexpr int BACKSPACE_CHAR = 8;
constexpr int ENTER_CHAR = 13;

void enter_high_scores();
void high_score_dialog(const char *initial_name, int32_t score);
void show_high_scores();
// Text centred on x with its top at y, over a black shadow 2 pixels right and down; drawn
// literally.
void draw_shadow_text(BITMAP *target, FONT *text_font, int16_t x, int16_t y, int colour,
                      const char *text);
