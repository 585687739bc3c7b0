// The table's order without a screen: which row a score takes, and the rows after an insertion.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scores/scores.h"

// Rows "Name 0".."Name 9" with the given score texts, "0" where none is given.
static void set_table(const std::vector<const char *> &scores) {
    // Clearing the whole table first keeps the rows of the previous case out of this one.
    score_table = {};
    for (int row = 0; row < SCORE_ROWS; row++) {
        snprintf(score_table.names[row], SCORE_FIELD, "Name %i", row);
        // A short list still gives a full table: {"40x", "30"} leaves "0" in rows 2 to 9.
        snprintf(score_table.score_texts[row], SCORE_FIELD, "%s",
                 row < static_cast<int>(scores.size()) ? scores[row] : "0");
    }
}

static const std::vector<const char *> FALLING = {"900", "800", "700", "600", "500",
                                                  "400", "300", "200", "100", "50"};

TEST(Ranking, AScoreTakesTheFirstRowThatIsNotHigher) {
    struct Case {
        const char *what;
        std::vector<const char *> table;
        int32_t score;
        // -1 when no row takes the score.
        int row;
    } const cases[] = {
        {"above every row", FALLING, 1000, 0},
        {"an equal score goes above", FALLING, 700, 2},
        {"equal to the last row", FALLING, 50, 9},
        {"below every row", FALLING, 49, -1},
        {"letters count as 0", {"abc", "abc"}, 0, 0},
        {"leading digits count", {"40x", "30"}, 35, 1},
        {"too large for 32 bits does not wrap", {"3000000000", "5"}, 6, 1},
        {"too small for 32 bits does not wrap", {"-3000000000"}, -5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Wrapping to 32 bits would show as a wrong row: "3000000000" would become -1294967296, no
        // longer higher than 6, and row 0 would be taken instead of 1.
        set_table(c.table);
        EXPECT_EQ(table_row_for(c.score), c.row);
    }
}

TEST(Ranking, AnInsertionMovesTheRowsBelowDownAndDropsTheLast) {
    struct Case {
        const char *what;
        int row;
        const char *name;
        int32_t score;
        const char *stored_name; // as the field holds it
        const char *stored_score;
    } const cases[] = {
        {"top row", 0, "Ann", 950, "Ann", "950"},
        {"middle row", 4, "Bo", 550, "Bo", "550"},
        {"last row", 9, "Cy", 60, "Cy", "60"},
        {"a name longer than a field keeps 19 bytes", 2, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 750,
         "ABCDEFGHIJKLMNOPQRS", "750"},
        {"negative", 9, "Dee", -7, "Dee", "-7"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_table(FALLING);
        // A copy by value, taken before the insertion shifts the rows.
        const ScoreTable old = score_table;
        // The row is given, not looked up, so -7 can go into row 9 although 50 there is higher.
        insert_score(c.row, c.name, c.score);
        for (int row = 0; row < SCORE_ROWS; row++) {
            SCOPED_TRACE(row);
            if (row == c.row) {
                EXPECT_STREQ(score_table.names[row], c.stored_name);
                EXPECT_STREQ(score_table.score_texts[row], c.stored_score);
                // The shift below must not see this row: for row 0 it would read old row -1.
                continue;
            }
            // After an insertion at row 4, rows 0 to 3 match their old selves, row 5 holds old row
            // 4 and row 9 old row 8; old row 9 is gone.
            int from = row < c.row ? row : row - 1;
            EXPECT_STREQ(score_table.names[row], old.names[from]);
            EXPECT_STREQ(score_table.score_texts[row], old.score_texts[from]);
        }
    }
}
