// The picture at its true shape on screens larger than 640x480: full screen at the desktop's size,
// with every pixel of the game a whole-number square where that fills most of the screen and
// filling the screen's limiting side through a filter elsewhere, centred on black; a window under
// a window manager by the same rule; and a real X server's mode never switched, even when the game
// is killed in a match.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// What a 640x480 16-bit screen shows of the menu, where the game draws straight to the screen as
// it always has: the picture every scaled one must shrink back to.
void reference_menu(Image *menu) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, build_dir() + "/stackswap"));
    ASSERT_TRUE(screenshot(run.x.display, "reference menu", menu));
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
    ASSERT_TRUE(screenshot(run.x.display, "menu", &shot));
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

// Waits, up to the harness's deadline for a screen, until the screen shows at least share of the
// expected picture at (left, top), and then until the game rests in its wait for a key. *shot gets
// the screenshot; the last look is kept as <name>.png for the reader of a failure.
testing::AssertionResult wait_for_picture(GameRun &run, const std::string &name,
                                          const Image &expected, int left, int top, double share,
                                          Image *shot) {
    double best = 0;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;; pause_ms(200)) {
        if (grab_screen(run.x.display, shot)) {
            best = agreement_at(*shot, expected, left, top, 6);
            if (best >= share) break;
        }
        if (wait_exit(&run.game, 0) || now_ms() >= until) {
            if (!shot->rgb.empty()) save_png(test_folder() + "/" + name + ".png", *shot);
            return testing::AssertionFailure()
                   << "no " << name << " as a " << expected.width << "x" << expected.height
                   << " picture at (" << left << ", " << top << ") within "
                   << SCREEN_DEADLINE_MS / 1000 << " s: at best " << best * 100 << " % of it shown";
        }
    }
    save_png(test_folder() + "/" + name + ".png", *shot);
    for (int64_t until = now_ms() + run.rest_within_ms; !resting(run.game) && now_ms() < until;)
        pause_ms(10);
    return testing::AssertionSuccess();
}

// From the title to the menu, each filtered to a width x height picture at (left, top); *shot gets
// the screenshot of the menu. A fatal failure when either never shows.
void expect_filtered_menu(GameRun &run, const Image &reference, int left, int top, int width,
                          int height, Image *shot) {
    Image title;
    ASSERT_TRUE(reference_picture(TITLE_SCREEN.picture, &title));
    // The sparks of the title come and go over its picture.
    ASSERT_TRUE(wait_for_picture(run, "the title", area_scaled(title, width, height), left, top,
                                 0.95, shot))
        << read_file(run.game.stderr_path);
    press(run, "space");
    ASSERT_TRUE(wait_for_picture(run, "the menu", area_scaled(reference, width, height), left, top,
                                 1, shot));
}

struct FilledCase {
    const char *name;
    const char *screen;              // Xvfb's WIDTHxHEIGHTxDEPTH
    int width, height;               // the screen
    int left, top, shown_w, shown_h; // where the picture must be
};

// Screens where no whole scale comes near filling them: laptops, handhelds, a 16:10 desktop.
const FilledCase FILLED_CASES[] = {
    {"At1366x768", "1366x768x24", 1366, 768, 171, 0, 1024, 768},
    {"At1280x800", "1280x800x24", 1280, 800, 106, 0, 1067, 800},
    {"At1600x900", "1600x900x24", 1600, 900, 200, 0, 1200, 900},
    {"At1920x1200", "1920x1200x24", 1920, 1200, 160, 0, 1600, 1200},
};

void PrintTo(const FilledCase &c, std::ostream *out) { *out << c.name; }

struct FilledScreen : E2e, testing::WithParamInterface<FilledCase> {};

TEST_P(FilledScreen, ShowsTheMenuFilteredToFillTheScreensHeightCentredOnBlack) {
    const FilledCase &c = GetParam();
    Image reference;
    ASSERT_NO_FATAL_FAILURE(reference_menu(&reference));

    GameRun run;
    std::string why;
    ASSERT_TRUE(start_x_server(&run.x, &why, c.screen)) << why;
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            run.x.display, {"HOME=" + fresh_folder("home"), "ALLEGRO="}));
    run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    Image shot;
    ASSERT_NO_FATAL_FAILURE(
        expect_filtered_menu(run, reference, c.left, c.top, c.shown_w, c.shown_h, &shot));

    // Measured on the screen: the lit picture fills the limiting side, centred on black.
    LitBounds lit = lit_bounds(shot);
    bool height_limits = c.width * 3 >= c.height * 4;
    double filled = height_limits ? double(lit.height) / c.height : double(lit.width) / c.width;
    EXPECT_GE(filled, 0.95) << "the menu is lit in " << lit.width << "x" << lit.height << " at ("
                            << lit.left << ", " << lit.top << ")";
    EXPECT_LE(std::abs(lit.left - (c.width - lit.left - lit.width)), 1) << "not centred";
    EXPECT_LE(std::abs(lit.top - (c.height - lit.top - lit.height)), 1) << "not centred";
}

INSTANTIATE_TEST_SUITE_P(Screens, FilledScreen, testing::ValuesIn(FILLED_CASES),
                         [](const testing::TestParamInfo<FilledCase> &info) {
                             return std::string(info.param.name);
                         });

// The game in a window under openbox on an Xvfb screen, the player's settings asking for the
// library's windowed driver; and the menu as blocks.dat draws it.
struct ManagedWindow : E2e {
    GameRun run;
    Process wm;
    WindowState own; // the window's place and size once openbox has taken it in
    Image reference;

    // On a screen of screen ("WIDTHxHEIGHTxDEPTH"), where the window must be width x height. A
    // fatal failure when it does not start.
    void start(const std::string &screen, int width, int height) {
        ASSERT_NO_FATAL_FAILURE(reference_menu(&reference));
        std::string why;
        ASSERT_TRUE(start_x_server(&run.x, &why, screen)) << why;
        std::string home = fresh_folder("home");
        ASSERT_TRUE(write_file(home + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));
        std::vector<std::string> desktop = {"HOME=" + home, "ALLEGRO="};
        ASSERT_TRUE(start_window_manager(&wm, run.x.display, desktop));
        ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                                run.x.display, desktop));
        run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
        ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
        ASSERT_TRUE(wait_until_managed(run.x.display, run.window));
        own = window_state(run.x.display, run.window);
        EXPECT_EQ(own.width, width);
        EXPECT_EQ(own.height, height);
    }
};

// openbox manages a 1920x1080 screen.
TEST_F(ManagedWindow, AWindowIsTheLargestWholeMultipleThatFitsAndItsPixelsStaySharp) {
    ASSERT_NO_FATAL_FAILURE(start("1920x1080x24", 1280, 960));
    run.scale = 2;
    // The game asks openbox once to move the window to its place, after openbox has taken it in:
    // its place is known once the title shows there.
    bool title = false;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !title && now_ms() < until; pause_ms(100)) {
        own = window_state(run.x.display, run.window);
        run.left = own.x;
        run.top = own.y;
        title = wait_for(run, TITLE_SCREEN, nullptr, 500);
    }
    ASSERT_TRUE(title) << "no title in the window; " << read_file(run.game.stderr_path);
    press(run, "space");
    ASSERT_NO_FATAL_FAILURE(expect_menu_at(run, false, reference));
}

// openbox manages a 1366x768 screen, whose room for a window (1366x736 below the title bar) no
// whole multiple fills: the window fills its height with the filtered picture, 981 = 736 * 4 / 3
// to the nearest pixel wide.
TEST_F(ManagedWindow, AWindowWhereNoWholeMultipleFillsTheRoomFillsItsHeightThroughTheFilter) {
    ASSERT_NO_FATAL_FAILURE(start("1366x768x24", 981, 736));
    Image shot;
    ASSERT_NO_FATAL_FAILURE(
        expect_filtered_menu(run, reference, own.x, own.y, own.width, own.height, &shot));
}

// Xorg with the dummy driver: a 1920x1080 screen whose mode list also has 640x480, and the
// XFree86-VidMode extension a real desktop offers.
const std::string DUMMY_CONFIG = dummy_xorg_config(
    32768,
    {R"("1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync)",
     R"("640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync)"},
    "1920 1080");

// The mode VidMode says the screen is in. Read with nothing else: on the dummy driver an xrandr
// query sets VidMode's mode back, which would hide a switch.
std::string video_mode(const std::string &display) {
    std::string mode;
    run_command({"xvidtune", "-show"}, display, 10000, &mode);
    return mode;
}

// Starts the game full screen on x and waits until its title shows at 2x; a fatal failure
// otherwise.
void start_full_screen(GameRun &run, const XServer &x, const std::string &name) {
    run.x = x;
    run.scale = 2;
    run.left = 320;
    run.top = 60;
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder(name), run.x.display,
                            {"HOME=" + fresh_folder(name + "-home"), "ALLEGRO="}));
    run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
}

TEST_F(E2e, ARealXServersModeNeverChangesNotEvenWhenTheGameIsKilledInAMatch) {
    if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    XServer x;
    ASSERT_NO_FATAL_FAILURE(start_dummy_xorg(&x, DUMMY_CONFIG));
    std::string before = video_mode(x.display);
    ASSERT_NE(before.find("\"1920x1080\""), std::string::npos) << before;

    // A game that ends as the player ends it.
    GameRun ended;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(ended, x, "ended"));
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
    ASSERT_NO_FATAL_FAILURE(start_full_screen(killed, x, "killed"));
    ASSERT_TRUE(press_for(killed, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(killed, "2", MATCH_SCREEN));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed in the match";
    ASSERT_FALSE(wait_exit(&killed.game, 0)) << "the game ended before the kill";
    kill(killed.game.pid, SIGKILL);
    ASSERT_TRUE(wait_exit(&killed.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(video_mode(x.display), before) << "the mode changed after a kill -9";
}

} // namespace
