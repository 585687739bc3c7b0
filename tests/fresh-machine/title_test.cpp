// A game started by a command, as a player starts it on a fresh machine: the title on a
// 1920x1080 screen, then out through the menu with status 0. run.sh passes the command, which
// may first install and build for minutes, and how long it may take to open its window:
//   fresh_machine_title [GoogleTest options] SECONDS COMMAND [ARGUMENTS...]
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

int window_within_s = 0;
std::vector<std::string> command;

TEST(FreshMachine, ShowsTheTitleOnAFullHdScreenAndLeavesWithStatus0) {
    ASSERT_FALSE(command.empty()) << "usage: fresh_machine_title SECONDS COMMAND [ARGUMENTS...]";
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_x_server(&run.x, &why, "1920x1080x24")) << why;
    ASSERT_TRUE(run_program(&run.game, command, fresh_folder("cwd"), run.x.display));
    // The command's own output explains a failure before the window: a CMake error, a package
    // that could not be installed.
    auto said = [&run] {
        return "\nits output:\n" + read_file(run.game.stdout_path) + "\nits errors:\n" +
               read_file(run.game.stderr_path);
    };
    ASSERT_TRUE(wait_for_game_window(run, int64_t(window_within_s) * 1000, &why)) << why << said();
    // 640x480 at 2x, centred on the 1920x1080 screen.
    run.scale = 2;
    run.left = 320;
    run.top = 60;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << said();
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN)) << said();
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN)) << said();
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the closing title";
    EXPECT_EQ(run.game.status, 0) << said();
}

} // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc >= 3) {
        window_within_s = atoi(argv[1]);
        command.assign(argv + 2, argv + argc);
    }
    return RUN_ALL_TESTS();
}
