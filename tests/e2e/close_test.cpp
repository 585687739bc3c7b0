// The window's close button: at the menu and in a match the table is written and the game ends
// with status 0; when "scores" cannot be written the game says so and ends with status 1.
#include "harness.h"

namespace {

// Two lines: a save turns them into the full 20, so the file shows that the table was written.
const std::string SHORT_TABLE = "Zed\n120\n";

struct Close : E2eBoth {};

enum Moment { AT_THE_MENU, IN_A_MATCH };

void close_and_expect_saved(Moment moment, const std::string &program) {
    GameRun run;
    std::string why;
    std::string folder = game_folder("run");
    ASSERT_TRUE(write_file(folder + "/scores", SHORT_TABLE));
    ASSERT_TRUE(start_game_run(run, program, folder, &why)) << why;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    if (moment == IN_A_MATCH) {
        ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    }
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended before the close, status " << run.game.status;

    ASSERT_TRUE(send_close(run.x.display, run.window));
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the close";
    EXPECT_EQ(run.game.status, 0);
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    EXPECT_EQ(rows[0].name, "Zed");
    EXPECT_EQ(rows[0].score, "120");
}

} // namespace

TEST_P(Close, AtTheMenuSavesTheTableAndEndsWithStatus0) {
    close_and_expect_saved(AT_THE_MENU, program());
}

TEST_P(Close, InAMatchSavesTheTableAndEndsWithStatus0) {
    close_and_expect_saved(IN_A_MATCH, program());
}

TEST_P(Close, AScoresFileThatCannotBeWrittenIsNamedAndEndsWithStatus1) {
    GameRun run;
    std::string why;
    std::string folder = game_folder("run");
    // A folder where the file should be: nothing can replace it, even for root.
    ASSERT_EQ(run_command({"mkdir", folder + "/scores"}, "", 5000), 0);
    ASSERT_TRUE(write_file(folder + "/scores/kept", "untouched"));
    ASSERT_TRUE(start_game_run(run, program(), folder, &why)) << why;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space"); // the closing title ends, the table is saved
    ASSERT_NO_FATAL_FAILURE(expect_message_then_status_1(run));
    std::string said = read_file(run.game.stderr_path);
    EXPECT_NE(said.find("scores"), std::string::npos) << "standard error: " << said;
    EXPECT_EQ(read_file(folder + "/scores/kept"), "untouched");
    std::string listing;
    run_command({"ls", "-A", folder}, "", 5000, &listing);
    EXPECT_EQ(listing, "blocks.dat\nscores\n") << "a temporary file was left behind";
}

FOR_BOTH_PROGRAMS(Close);
