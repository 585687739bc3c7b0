// The game on an X screen of two monitors, under openbox: full screen and the window each on the
// monitor the game starts on (the one under the pointer), the whole picture there and none of it
// on the other; and a bare X screen whose size changes during a match, the picture following it.
// Xorg with the dummy driver: Xvfb takes RandR's monitors (xrandr --setmonitor) and lists none.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"

namespace {

// One output, DUMMY0, at 1920x1080 (or 1366x768), or as large as two monitors together: the
// server keeps the pointer where an output shows. The monitors are laid over it with xrandr
// --setmonitor.
const std::string DUMMY_CONFIG = dummy_xorg_config(
    65536,
    {R"("1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync)",
     R"("1366x768" 85.50 1366 1436 1579 1792 768 771 774 798 +hsync +vsync)",
     R"("3840x1080" 297.00 3840 4016 4104 4400 1080 1084 1089 1125 +hsync +vsync)",
     R"("4480x1440" 297.00 4480 4800 5280 6080 1440 1443 1453 1500 +hsync +vsync)",
     R"("1920x2160" 297.00 1920 2008 2052 2200 2160 2168 2178 2250 +hsync +vsync)"},
    "4480 2160");

void xrandr(const std::string &display, const std::vector<std::string> &arguments) {
    std::vector<std::string> command = {"xrandr"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::string out;
    ASSERT_EQ(run_command(command, display, 10000, &out), 0) << out;
}

std::string geometry(const Area &a) {
    // Millimetres as a 96 dpi monitor has them; the game does not read them.
    return std::to_string(a.width) + "/" + std::to_string(a.width * 254 / 960) + "x" +
           std::to_string(a.height) + "/" + std::to_string(a.height * 254 / 960) + "+" +
           std::to_string(a.x) + "+" + std::to_string(a.y);
}

struct MonitorsCase {
    const char *name;
    int screen_width, screen_height;
    Area other; // the first monitor, with the X screen's one output
    Area game;  // the pointer's, where the game should go
};

const MonitorsCase MONITOR_CASES[] = {
    {"SideBySide", 3840, 1080, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
    {"BesideALargerOne", 4480, 1440, {0, 0, 1920, 1080}, {1920, 0, 2560, 1440}},
    {"BesideASmallerOne", 4480, 1440, {0, 0, 2560, 1440}, {2560, 0, 1920, 1080}},
    {"Stacked", 1920, 2160, {0, 0, 1920, 1080}, {0, 1080, 1920, 1080}},
};

void PrintTo(const MonitorsCase &c, std::ostream *out) { *out << c.name; }

struct TwoMonitors : E2e, testing::WithParamInterface<std::tuple<MonitorsCase, bool>> {};

TEST_P(TwoMonitors, TheWholePictureIsOnThePointersMonitorAndNoneOnTheOther) {
    if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    const MonitorsCase &c = std::get<0>(GetParam());
    bool full_screen = std::get<1>(GetParam());
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_dummy_xorg(&run.x, DUMMY_CONFIG));
    const std::string &display = run.x.display;
    std::string size = std::to_string(c.screen_width) + "x" + std::to_string(c.screen_height);
    ASSERT_NO_FATAL_FAILURE(xrandr(display, {"--output", "DUMMY0", "--mode", size}));
    ASSERT_NO_FATAL_FAILURE(
        xrandr(display, {"--setmonitor", "first", geometry(c.other), "DUMMY0"}));
    ASSERT_NO_FATAL_FAILURE(xrandr(display, {"--setmonitor", "second", geometry(c.game), "none"}));
    std::string out;
    run_command({"xrandr", "--listmonitors"}, display, 10000, &out);
    ASSERT_NE(out.find("Monitors: 2"), std::string::npos) << out;
    ASSERT_EQ(run_command({"xdotool", "mousemove", std::to_string(c.game.x + c.game.width / 2),
                           std::to_string(c.game.y + c.game.height / 2)},
                          display, 10000),
              0);

    std::string home = fresh_folder("home");
    if (!full_screen) {
        ASSERT_TRUE(write_file(home + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));
    }
    std::vector<std::string> desktop = {"HOME=" + home, "ALLEGRO="};
    Process wm;
    ASSERT_TRUE(start_window_manager(&wm, display, desktop));
    ASSERT_TRUE(
        run_program(&run.game, build_dir() + "/stackswap", game_folder("run"), display, desktop));
    run.window = find_window(display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_until_managed(display, run.window));

    Area picture;
    if (full_screen) {
        // Both monitors of each case take a whole-number scale.
        run.scale = std::min(c.game.width / 640, c.game.height / 480);
        run.left = c.game.x + (c.game.width - 640 * run.scale) / 2;
        run.top = c.game.y + (c.game.height - 480 * run.scale) / 2;
        picture = {run.left, run.top, 640 * run.scale, 480 * run.scale};
    } else {
        // The window manager places it and may move it once more; the title shows once the
        // window is where it stays.
        WindowState own = window_state(display, run.window);
        for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;
             !area_inside({own.x, own.y, own.width, own.height}, c.game) && now_ms() < until;
             pause_ms(100))
            own = window_state(display, run.window);
        picture = {own.x, own.y, own.width, own.height};
        ASSERT_TRUE(area_inside(picture, c.game))
            << "the window is at " << own.width << "x" << own.height << "+" << own.x << "+" << own.y
            << ", not on the pointer's monitor " << geometry(c.game);
        // Across the monitor's middle: its frame's title bar is above it.
        EXPECT_NEAR(own.x - c.game.x, c.game.x + c.game.width - (own.x + own.width), 2)
            << "the window is not in the middle of its monitor";
        run.scale = own.width / 640;
        run.left = own.x;
        run.top = own.y;
    }
    // A window at a fraction of the picture's size is held to where it is alone.
    if (picture.width == 640 * run.scale && picture.height == 480 * run.scale) {
        // Every pixel of the title picture where it should be.
        ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    }
    Image shot;
    Area lit = {0, 0, 0, 0};
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;
         lit.width * lit.height <= picture.width * picture.height / 2 && now_ms() < until;
         pause_ms(100)) {
        ASSERT_TRUE(screenshot(display, "title", &shot));
        lit = lit_area(shot);
    }
    EXPECT_GT(lit.width * lit.height, picture.width * picture.height / 2) << "no title shows";
    EXPECT_EQ(lit_pixels(shot, c.other), 0) << "some of the picture is on the other monitor";
    // Around the window its frame shows too.
    EXPECT_TRUE(area_inside(lit, full_screen ? picture : c.game))
        << "lit " << lit.width << "x" << lit.height << "+" << lit.x << "+" << lit.y
        << " reaches beyond the picture at " << geometry(picture);

    ASSERT_NO_FATAL_FAILURE(end_by_sigterm(run));
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoMonitors,
                         testing::Combine(testing::ValuesIn(MONITOR_CASES), testing::Bool()),
                         case_and_screen_name<MonitorsCase>);

TEST_F(E2e, ThePictureFollowsTheScreensSizeDuringAMatch) {
    if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_dummy_xorg(&run.x, DUMMY_CONFIG));
    const std::string &display = run.x.display;
    std::string home = fresh_folder("home");
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"), display,
                            {"HOME=" + home, "ALLEGRO="}));
    run.window = find_window(display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    run.scale = 2;
    run.left = (1920 - 1280) / 2;
    run.top = (1080 - 960) / 2;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));

    struct Step {
        const char *mode;
        int width, height;
    };
    for (const Step &step : {Step{"1366x768", 1366, 768}, Step{"1920x1080", 1920, 1080}}) {
        SCOPED_TRACE(step.mode);
        ASSERT_NO_FATAL_FAILURE(
            xrandr(display, {"--output", "DUMMY0", "--mode", step.mode, "--fb", step.mode}));
        Image shot;
        int64_t taken = 0;
        ASSERT_TRUE(wait_for_centred_picture(display, step.width, step.height,
                                             std::string("match-at-") + step.mode, &shot, &taken));
        EXPECT_LE(taken, FOLLOW_DEADLINE_MS) << "the picture took " << taken << " ms to follow";
    }
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "the game ended";
    EXPECT_TRUE(leave_match(run)) << "the match did not end on Escape";
}

} // namespace
