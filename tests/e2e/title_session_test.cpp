// The first start of each program in an empty folder: the title, the menu with the two-player
// line highlighted, the closing title, and the default table left behind.
#include "harness.h"

struct TitleSession : E2eBoth {};

TEST_P(TitleSession, FirstStartShowsTitleAndMenuAndLeavesTheDefaultTable) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(run, program(), game_folder("run"), &why)) << why;
    Image title;
    // The title picture shows (the wait's check), over sparks of many colours.
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN, &title));
    EXPECT_GT(distinct_colours(title, 0, 0, 640, 480), 8) << "a blank title";

    Image menu;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN, &menu));
    EXPECT_GT(text_shown(menu, MENU_LINES[0]), 0.9);
    EXPECT_GT(text_shown(menu, highlighted(MENU_LINES[1])), 0.9);
    EXPECT_GT(text_shown(menu, MENU_LINES[2]), 0.9);
    EXPECT_LT(text_shown(menu, MENU_LINES[1]), 0.1) << "line 2 is drawn white, not highlighted";

    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended before the closing title was left";
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0);
    EXPECT_EQ(read_file(run.folder + "/scores"), default_scores());
}

FOR_BOTH_PROGRAMS(TitleSession);
