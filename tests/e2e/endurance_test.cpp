// A long run: ten matches in a row without the memory growing.
#include <iostream>

#include "harness.h"

namespace {

struct Endurance : E2e {};

// One match from the menu, ended by Escape after a few seconds, with the offered names entered
// (a fresh table of zeros takes every score) and the table left: back at the menu.
void play_short_match(GameRun &run, int players) {
    ASSERT_TRUE(wait_for(run, MENU_SCREEN));
    // Escape at the menu would end the game: a match must be on.
    ASSERT_TRUE(press_for(run, std::to_string(players), MATCH_SCREEN));
    pause_ms(3000); // a few seconds of play
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, players));
    press(run, "space");
}

} // namespace

TEST_F(Endurance, TenMatchesInARowDoNotGrowTheMemory) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, build_dir() + "/stackswap"));
    std::vector<long> resident;
    for (int match = 1; match <= 10; match++) {
        SCOPED_TRACE("match " + std::to_string(match));
        ASSERT_NO_FATAL_FAILURE(play_short_match(run, match % 2 ? 1 : 2));
        ASSERT_TRUE(wait_for(run, MENU_SCREEN)) << "after the table";
        ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended after match " << match;
        resident.push_back(resident_kb(run.game));
    }
    std::string figures;
    for (long kb : resident)
        figures += std::to_string(kb) + " ";
    RecordProperty("resident_kb_after_each_match", figures);
    std::cout << "resident memory after each match (KB): " << figures << "\n";
    EXPECT_LE(resident[9] - resident[1], 256) << figures;

    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0);
    // Ten matches, each entering one or two names at the top of the table.
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    for (int row = 0; row < 10; row++)
        EXPECT_NE(rows[row].name, "Quorvandel") << "row " << row;
}
