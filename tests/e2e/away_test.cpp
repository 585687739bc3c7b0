// The match waits while its window has no focus: under openbox another window is activated, as a
// click on the task bar or a window that opens does, and after 10 s the game's again.
#include "away.h"
#include "harness.h"

namespace {

// Windows of one X client share the bits above the server's resource mask.
bool same_client(unsigned long a, unsigned long b) {
    return (a & ~0x1ffffful) == (b & ~0x1ffffful);
}

// Asks the window manager to activate window, as a task bar does, and waits until it has the
// focus.
testing::AssertionResult activate(const std::string &display, unsigned long window) {
    if (!activate_window(display, window))
        return testing::AssertionFailure() << "cannot reach the X server";
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(50))
        if (same_client(focused_window(display), window)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the window " << window << " did not get the focus; it "
                                       << "is on " << focused_window(display);
}

struct AwayOnOpenbox : E2e {};

TEST_F(AwayOnOpenbox, TheMatchWaitsForThePlayerAndGoesOnFromTheSameTick) {
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    Process wm, other;
    ASSERT_TRUE(start_window_manager(&wm, x.display, {}));
    // Another client, in the corner where a one-player match shows only its background; it opens
    // first, since a window that opens takes the focus.
    ASSERT_TRUE(run_program(&other, {"xmessage", "-geometry", "-0-0", "-name", "other", "Away"},
                            fresh_folder("other"), x.display));
    unsigned long other_window = find_window(x.display, "Xmessage", SCREEN_DEADLINE_MS);
    ASSERT_NE(other_window, 0u) << "the other client shows no window";
    ASSERT_TRUE(wait_until_managed(x.display, other_window));
    GameRun run;
    run.x = x;
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"), x.display));
    ASSERT_TRUE(wait_for_game_window(run, SCREEN_DEADLINE_MS, &why)) << why;
    ASSERT_TRUE(wait_until_managed(x.display, run.window));
    ASSERT_TRUE(activate(x.display, run.window));
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));

    AwayFigures figures;
    ASSERT_NO_FATAL_FAILURE(away_and_back(
        run, [&] { ASSERT_TRUE(activate(x.display, other_window)); },
        [&] { ASSERT_TRUE(activate(x.display, run.window)); }, &figures));
    printf("clock as the player left %d s, after the return and a key %d s, then %d s; the game "
           "took %.2f %% of a core while away; the paused match: %s\n",
           figures.left_at, figures.back_at, figures.later, figures.cpu, figures.paused.c_str());
    Image results;
    EXPECT_TRUE(leave_match(run, &results)) << "Escape did not end the match after the pause";
}

} // namespace
