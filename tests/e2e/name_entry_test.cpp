// The name entry at an ordinary typing pace: every key typed while the name is being redrawn
// counts, and the name reaches the saved table whole.
#include <string>
#include <vector>

#include "harness.h"

TEST_F(E2e, ANameTypedAt60MsAKeyArrivesWhole) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(&run, build_dir() + "/stackswap", game_folder("run"), &why)) << why;
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
    // "Player 1" erased, the name typed, one slip mended: a key every 60 ms, none waited for.
    type_keys(run.x.display, run.window, std::vector<std::string>(8, "BackSpace"));
    type_text(run.x.display, run.window, "Quick Typist");
    type_keys(run.x.display, run.window, {"BackSpace"});
    type_text(run.x.display, run.window, "t");
    ASSERT_TRUE(wait_for(run, name_entry_screen("Quick Typist")))
        << "the typed name never showed whole";
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    leave_and_expect_status_0(&run);

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Quick Typist");
}
