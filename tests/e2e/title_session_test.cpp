// The first start of each program in an empty folder: the title, the menu with the two-player
// line highlighted, the closing title, and the default table left behind.
#include "harness.h"

struct TitleSession : E2eBoth {};

TEST_P(TitleSession, FirstStartShowsTitleAndMenuAndLeavesTheDefaultTable) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(&run, program(), game_folder("run"), &why)) << why;
    Image title, picture;
    pause_ms(1000);
    ASSERT_TRUE(shoot(run, "title", &title));
    ASSERT_TRUE(reference_picture(TITLE_ENTRY, &picture));
    EXPECT_GT(distinct_colours(title, 0, 0, 640, 480), 8) << "a blank title";
    EXPECT_GT(picture_agreement(title, picture), 0.95) << "the title picture is not shown";

    press(run, "space");
    Image menu;
    ASSERT_TRUE(shoot(run, "menu", &menu));
    // The menu lines are 19 characters of the library's 8-pixel font from x = 60: centre 136.
    EXPECT_GT(text_shown(menu, -1, 136, 350, false, "[1] One Player Game", WHITE), 0.9);
    EXPECT_GT(text_shown(menu, -1, 136, 366, false, "[2] Two Player Game", HIGHLIGHT), 0.9);
    EXPECT_GT(text_shown(menu, -1, 136, 382, false, "[ESC] Exit the Game", WHITE), 0.9);
    EXPECT_LT(text_shown(menu, -1, 136, 366, false, "[2] Two Player Game", WHITE), 0.1)
        << "line 2 is drawn white, not highlighted";

    press(run, "Escape");
    Image again;
    ASSERT_TRUE(shoot(run, "title again", &again));
    EXPECT_GT(picture_agreement(again, picture), 0.95) << "no closing title";
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended before the closing title was left";
    press(run, "space", 100);
    ASSERT_TRUE(wait_exit(&run.game, 10000));
    EXPECT_EQ(run.game.status, 0);
    EXPECT_EQ(read_file(run.folder + "/scores"), default_scores());
}

FOR_BOTH_PROGRAMS(TitleSession);
