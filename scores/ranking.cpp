// The table's order: which row a new score takes, and putting it there.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fields.h"
#include "scores.h"

// A stored score as a number: leading digits count, anything else makes 0, and a number too
// large for 32 bits counts as the largest one instead of wrapping.
static int32_t score_value(const char *field) {
    char text[SCORE_FIELD];
    copy_field(text, field);
    long value = strtol(text, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::vector<AddedScore> unsaved_scores;

int row_in_table(const ScoreTable &table, int32_t score) {
    for (int row = 0; row < SCORE_ROWS; row++)
        if (score >= score_value(table.score_texts[row])) return row;
    return -1;
}

void insert_in_table(ScoreTable *table, int row, const char *name, int32_t score) {
    for (int k = SCORE_ROWS - 2; k >= row; k--) {
        memcpy(table->names[k + 1], table->names[k], SCORE_FIELD);
        memcpy(table->score_texts[k + 1], table->score_texts[k], SCORE_FIELD);
    }
    snprintf(table->names[row], SCORE_FIELD, "%s", name);
    snprintf(table->score_texts[row], SCORE_FIELD, "%i", score);
}

int table_row_for(int32_t score) { return row_in_table(score_table, score); }

void insert_score(int row, const char *name, int32_t score) {
    insert_in_table(&score_table, row, name, score);
    AddedScore added = {};
    snprintf(added.name, SCORE_FIELD, "%s", name);
    added.score = score;
    unsaved_scores.push_back(added);
}
