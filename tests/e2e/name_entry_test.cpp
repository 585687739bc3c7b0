// The name entry at an ordinary typing pace: every key typed while the name is being redrawn
// counts, and the name reaches the saved table whole; two copies sharing one table each keep
// their names; a named pipe in place of the table neither stops nor hangs the game.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

TEST_F(E2e, ANameTypedAt60MsAKeyArrivesWhole) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(run, build_dir() + "/stackswap", game_folder("run"), &why)) << why;
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
    // "Player 1" erased, the name typed, one slip mended: a key every 60 ms, none waited for.
    type_keys(run.x.display, run.window, std::vector<std::string>(8, "BackSpace"));
    type_text(run.x.display, run.window, "Quick Typist");
    type_keys(run.x.display, run.window, {"BackSpace"});
    type_text(run.x.display, run.window, "t");
    ASSERT_TRUE(wait_for(run, name_entry_screen("Quick Typist")))
        << "the typed name never showed whole";
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    leave_and_expect_status_0(run);

    expect_top_names(run.folder, {"Quick Typist"});
}

// The two programs in one folder, as the launchers run them: both start on the same table, each
// enters a name, and each save keeps the other's.
TEST_F(E2e, TwoCopiesInOneFolderEachKeepTheirNames) {
    std::string folder = game_folder("run");
    GameRun first, second;
    std::string why;
    ASSERT_TRUE(start_game_run(first, build_dir() + "/stackswap", folder, &why)) << why;
    ASSERT_TRUE(start_game_run(second, build_dir() + "/stackswap-solid", folder, &why)) << why;
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(first));
    ASSERT_NO_FATAL_FAILURE(type_name(first, "Player 1", "Ann"));
    ASSERT_TRUE(press_for(first, "Return", TABLE_SCREEN));
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(second));
    ASSERT_NO_FATAL_FAILURE(type_name(second, "Player 1", "Bob"));
    // The second copy's table shows the first copy's name, read back at its save.
    ASSERT_TRUE(press_for(second, "Return", TABLE_SCREEN));
    Image table;
    ASSERT_TRUE(screenshot(second.x.display, "second-table", &table));
    EXPECT_GT(text_shown(table, table_name(0, "Bob")), 0.9);
    EXPECT_GT(text_shown(table, table_name(1, "Ann")), 0.9);
    // Each leaves, and saves once more at its end.
    leave_and_expect_status_0(first);
    leave_and_expect_status_0(second);

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    // Equal scores: the later entry goes above.
    EXPECT_EQ(rows[0].name, "Bob");
    EXPECT_EQ(rows[1].name, "Ann");
    EXPECT_EQ(rows[2].name, "Quorvandel");
}

TEST_F(E2e, ANamedPipeInPlaceOfTheTableGivesTheDefaultTableAndSaysSo) {
    std::string folder = game_folder("run");
    ASSERT_EQ(mkfifo((folder + "/scores").c_str(), 0600), 0);
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(run, build_dir() + "/stackswap", folder, &why))
        << why << "\nstandard error: " << read_file(run.game.stderr_path);
    ASSERT_NO_FATAL_FAILURE(reach_name_entry(run));
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    Image table;
    ASSERT_TRUE(screenshot(run.x.display, "table", &table));
    EXPECT_GT(text_shown(table, table_name(0, "Player 1")), 0.9);
    EXPECT_GT(text_shown(table, table_name(1, "Quorvandel")), 0.9);
    leave_and_expect_status_0(run);

    std::vector<std::string> said = lines_of(read_file(run.game.stderr_path));
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "StackSwap: \"scores\" is not a regular file, so the game goes on with "
                        "the default table."),
              said.end())
        << read_file(run.game.stderr_path);
    // The save put a table in the pipe's place.
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    for (size_t row = 1; row < rows.size(); row++)
        EXPECT_EQ(rows[row].name, "Quorvandel") << row;
}
