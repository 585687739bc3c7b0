// The picture at its true shape on screens larger than 640x480: full screen at the desktop's size
// with every pixel of the game a whole-number square, centred on black; a window of the largest
// whole multiple under a window manager; and a real X server's mode never switched, even when the
// game is killed in a match.
#include <signal.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {

// What a 640x480 16-bit screen shows of the menu, where the game draws straight to the screen as
// it always has: the picture every scaled one must shrink back to.
void reference_menu(Image *menu) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, build_dir() + "/stackswap"));
    ASSERT_TRUE(shoot(run, "reference menu", menu));
    stop_everything();
}

// The screen's size as xdotool reads it, "1920 1080" with a line end.
std::string screen_size(const std::string &display) {
    std::string size;
    run_command({"xdotool", "getdisplaygeometry"}, display, 5000, &size);
    return size;
}

// Waits for the menu where run shows the game, then holds a screenshot of it to the 640x480 one;
// a fatal failure when the menu never shows.
void expect_menu_at(GameRun &run, bool whole_screen, const Image &reference) {
    ASSERT_TRUE(wait_for(run, MENU_SCREEN))
        << "at " << run.scale << "x at (" << run.left << ", " << run.top << ")";
    Image shot;
    ASSERT_TRUE(shoot(run, "menu", &shot));
    ScaledPicture s = shrink_picture(shot, run.scale, run.left, run.top, whole_screen);
    EXPECT_EQ(s.mixed_blocks, 0) << "game pixels not shown as " << run.scale << "x" << run.scale
                                 << " squares of one colour";
    if (whole_screen) {
        EXPECT_EQ(s.lit_outside, 0) << "something drawn round the picture";
    }
    EXPECT_EQ(changed_share(s.picture, reference, 0, 0, 640, 480), 0.0)
        << "shrunk back, the picture is not the 640x480 one";
}

struct FullScreenCase {
    const char *name;
    const char *screen;   // Xvfb's WIDTHxHEIGHTxDEPTH
    const char *settings; // the player's ~/.allegrorc
    int scale, left, top;
};

// A player who asks for whole numbers only gets them where the picture would be scaled by a
// fraction otherwise.
const FullScreenCase FULL_SCREEN_CASES[] = {
    {"At1024x768WholeNumbersOnly", "1024x768x24", "[stackswap]\nscale = whole\n", 1, 192, 144},
    {"At1366x768WholeNumbersOnly", "1366x768x24", "[stackswap]\nscale = whole\n", 1, 363, 144},
    {"At1920x1080", "1920x1080x24", "", 2, 320, 60},
    {"At3840x2160", "3840x2160x24", "", 4, 640, 120},
};

void PrintTo(const FullScreenCase &c, std::ostream *out) { *out << c.name; }

struct FullScreen : E2e, testing::WithParamInterface<FullScreenCase> {};

TEST_P(FullScreen, ShowsTheMenuScaledByAWholeNumberCentredOnBlackAndLeavesTheScreenAsItWas) {
    const FullScreenCase &c = GetParam();
    Image reference;
    ASSERT_NO_FATAL_FAILURE(reference_menu(&reference));

    GameRun run;
    std::string why;
    ASSERT_TRUE(start_x_server(&run.x, &why, c.screen)) << why;
    std::string before = screen_size(run.x.display);
    ASSERT_FALSE(before.empty());
    std::string home = fresh_folder("home");
    if (*c.settings) {
        ASSERT_TRUE(write_file(home + "/.allegrorc", c.settings));
    }
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            run.x.display, {"HOME=" + home, "ALLEGRO="}));
    run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    run.scale = c.scale;
    run.left = c.left;
    run.top = c.top;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    press(run, "space");
    ASSERT_NO_FATAL_FAILURE(expect_menu_at(run, true, reference));
    EXPECT_EQ(screen_size(run.x.display), before) << "the screen's size changed during the game";

    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS)) << "still running after the closing title";
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
    EXPECT_EQ(screen_size(run.x.display), before) << "the screen's size changed after the game";
}

INSTANTIATE_TEST_SUITE_P(Screens, FullScreen, testing::ValuesIn(FULL_SCREEN_CASES),
                         [](const testing::TestParamInfo<FullScreenCase> &info) {
                             return std::string(info.param.name);
                         });

// openbox manages a 1920x1080 screen; the player's settings ask for the library's windowed driver.
TEST_F(E2e, AWindowIsTheLargestWholeMultipleThatFitsAndItsPixelsStaySharp) {
    Image reference;
    ASSERT_NO_FATAL_FAILURE(reference_menu(&reference));

    GameRun run;
    std::string why;
    ASSERT_TRUE(start_x_server(&run.x, &why, "1920x1080x24")) << why;
    std::string home = fresh_folder("home");
    ASSERT_TRUE(write_file(home + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));
    std::vector<std::string> desktop = {"HOME=" + home, "ALLEGRO="};
    Process wm;
    ASSERT_TRUE(start_window_manager(&wm, run.x.display, desktop));

    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            run.x.display, desktop));
    run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_until_managed(run.x.display, run.window));
    WindowState own = window_state(run.x.display, run.window);
    EXPECT_EQ(own.width, 1280);
    EXPECT_EQ(own.height, 960);

    run.scale = 2;
    run.left = own.x;
    run.top = own.y;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    press(run, "space");
    ASSERT_NO_FATAL_FAILURE(expect_menu_at(run, false, reference));
}

// Xorg with the dummy driver: a 1920x1080 screen whose mode list also has 640x480, and the
// XFree86-VidMode extension a real desktop offers.
const char DUMMY_CONFIG[] = R"(Section "ServerFlags"
    Option "AutoAddDevices" "false"
EndSection
Section "Device"
    Identifier "card"
    Driver "dummy"
    VideoRam 32768
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0-1000.0
    VertRefresh 5.0-200.0
    Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
    Modeline "640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync
EndSection
Section "Screen"
    Identifier "screen"
    Device "card"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Modes "1920x1080" "640x480"
        Virtual 1920 1080
    EndSubSection
EndSection
)";

// The mode VidMode says the screen is in. Read with nothing else: on the dummy driver an xrandr
// query sets VidMode's mode back, which would hide a switch.
std::string video_mode(const std::string &display) {
    std::string mode;
    run_command({"xvidtune", "-show"}, display, 10000, &mode);
    return mode;
}

// Starts the game full screen on x and waits until its title shows at 2x; a fatal failure
// otherwise.
void start_full_screen(GameRun *run, const XServer &x, const std::string &name) {
    run->x = x;
    run->scale = 2;
    run->left = 320;
    run->top = 60;
    ASSERT_TRUE(run_program(&run->game, build_dir() + "/stackswap", game_folder(name),
                            run->x.display, {"HOME=" + fresh_folder(name + "-home"), "ALLEGRO="}));
    run->window = find_window(run->x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run->window, 0u) << read_file(run->game.stderr_path);
    ASSERT_TRUE(wait_for(*run, TITLE_SCREEN)) << read_file(run->game.stderr_path);
}

TEST_F(E2e, ARealXServersModeNeverChangesNotEvenWhenTheGameIsKilledInAMatch) {
    if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    std::string config = test_folder() + "/dummy.conf";
    make_folders(test_folder());
    ASSERT_TRUE(write_file(config, DUMMY_CONFIG));
    XServer x;
    std::string why;
    ASSERT_TRUE(start_xorg_server(&x, &why, config, test_folder() + "/Xorg.log")) << why;
    std::string before = video_mode(x.display);
    ASSERT_NE(before.find("\"1920x1080\""), std::string::npos) << before;

    // A game that ends as the player ends it.
    GameRun ended;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(&ended, x, "ended"));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed at the title";
    ASSERT_TRUE(press_for(ended, "space", MENU_SCREEN));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed at the menu";
    ASSERT_TRUE(press_for(ended, "Escape", CLOSING_TITLE_SCREEN));
    press(ended, "space");
    ASSERT_TRUE(wait_exit(&ended.game, EXIT_DEADLINE_MS))
        << "still running after the closing title";
    EXPECT_EQ(ended.game.status, 0) << read_file(ended.game.stderr_path);
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed after the game";

    // A game killed in a two-player match, with no chance to put anything back.
    GameRun killed;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(&killed, x, "killed"));
    ASSERT_TRUE(press_for(killed, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(killed, "2", MATCH_SCREEN));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed in the match";
    ASSERT_FALSE(wait_exit(&killed.game, 0)) << "the game ended before the kill";
    kill(killed.game.pid, SIGKILL);
    ASSERT_TRUE(wait_exit(&killed.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed after a kill -9";
}

} // namespace
