// Inside the high scores: the one safe way to take a text out of a table field.
#pragma once
#include <cstring>

#include "scores.h"

// A field's text, cut at the field's end even if its terminator went missing.
inline void copy_field(char out[SCORE_FIELD], const char *field) {
    memcpy(out, field, SCORE_FIELD - 1);
    out[SCORE_FIELD - 1] = '\0';
}

// The table's order and insertion on any table, for the save's merge; table_row_for and
// insert_score are these on score_table.
int row_in_table(const ScoreTable &table, int32_t score);
void insert_in_table(ScoreTable *table, int row, const char *name, int32_t score);
