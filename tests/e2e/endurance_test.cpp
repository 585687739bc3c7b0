// A long run: ten matches in a row without the memory growing.
#include <iostream>

#include "harness.h"

namespace {

struct Endurance : E2e {};

// One match from the menu, ended by Escape after a few seconds, with the offered name entered
// (a fresh table of zeros takes every score) and the table left: back at the menu.
void play_short_match(const GameRun &run, const std::string &players) {
    press(run, players, 3000);
    hold(run, "Escape", 150, 3600);
    if (players == "2") press(run, "Return", 800);
    press(run, "Return", 800);
    press(run, "space", 1000);
}

} // namespace

TEST_F(Endurance, TenMatchesInARowDoNotGrowTheMemory) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, build_dir() + "/stackswap"));
    std::vector<long> resident;
    for (int match = 1; match <= 10; match++) {
        play_short_match(run, match % 2 ? "1" : "2");
        ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended after match " << match;
        resident.push_back(resident_kb(run.game));
        Image menu;
        shoot(run, "menu after match " + std::to_string(match), &menu);
    }
    std::string figures;
    for (long kb : resident)
        figures += std::to_string(kb) + " ";
    RecordProperty("resident_kb_after_each_match", figures);
    std::cout << "resident memory after each match (KB): " << figures << "\n";
    EXPECT_LE(resident[9] - resident[1], 256) << figures;

    press(run, "Escape");
    press(run, "space", 100);
    ASSERT_TRUE(wait_exit(&run.game, 10000));
    EXPECT_EQ(run.game.status, 0);
    // Ten matches, each entering one or two names at the top of the table.
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    for (int row = 0; row < 10; row++)
        EXPECT_NE(rows[row].name, "Quorvandel") << "row " << row;
}
