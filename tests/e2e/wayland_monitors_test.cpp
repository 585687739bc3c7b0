// The game on sway with two outputs and on GNOME's mutter with two virtual monitors: full screen
// and the window each whole on one monitor and centred there, none of it on the other; and on
// sway an output's mode changed during a match, the picture following it, and full screen, which
// sway drops when the focus leaves, back with the focus.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "harness.h"
#include "wayland_desktop.h"

namespace {

struct Layout {
    const char *name;
    const Desktop *desktop;
    Area first, second; // sway's HEADLESS-1 and HEADLESS-2; mutter lays its own out, left to right
};

const Layout LAYOUTS[] = {
    {"SwaySideBySide", &SWAY, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
    {"SwayBesideALargerOne", &SWAY, {0, 0, 1920, 1080}, {1920, 0, 2560, 1440}},
    {"SwayStacked", &SWAY, {0, 0, 1920, 1080}, {0, 1080, 1920, 1080}},
    {"GnomeSideBySide", &MUTTER, {0, 0, 1920, 1080}, {1920, 0, 1920, 1080}},
    {"GnomeBesideALargerOne", &MUTTER, {0, 0, 1920, 1080}, {1920, 0, 2560, 1440}},
};

void PrintTo(const Layout &l, std::ostream *out) { *out << l.name; }

struct SwayDesktop : E2e {
    WaylandDesktop desktop;
    void SetUp() override {
        std::string why = desktop_unavailable(SWAY);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        E2e::TearDown();
        stop_desktop(desktop);
    }
};

struct TwoMonitors : E2e, testing::WithParamInterface<std::tuple<Layout, bool>> {
    WaylandDesktop desktop;
    void SetUp() override {
        std::string why = desktop_unavailable(*std::get<0>(GetParam()).desktop);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        E2e::TearDown();
        stop_desktop(desktop);
    }
};

// The monitors as Xwayland lists them ("0: +XWAYLAND0 1920/508x1080/286+0+0  XWAYLAND0").
std::vector<Area> xwayland_monitors(const std::string &display) {
    std::string listed;
    run_command({"xrandr", "--listmonitors"}, display, 10000, &listed);
    std::vector<Area> found;
    for (const std::string &line : lines_of(listed)) {
        Area a;
        int mm;
        size_t at = line.find(' ', line.find(": ") + 2);
        if (at != std::string::npos && sscanf(line.c_str() + at, " %d/%dx%d/%d+%d+%d", &a.width,
                                              &mm, &a.height, &mm, &a.x, &a.y) == 6)
            found.push_back(a);
    }
    return found;
}

// The picture of one output, cut from the shot of them all, saved as <name>.png.
void save_output(const Image &shot, const Area &output, const std::string &name) {
    Image part;
    part.width = output.width;
    part.height = output.height;
    for (int y = output.y; y < output.y + output.height; y++)
        for (int x = output.x; x < output.x + output.width; x++) {
            Rgb p = pixel(shot, x, y);
            part.rgb.insert(part.rgb.end(), {uint8_t(p.r), uint8_t(p.g), uint8_t(p.b)});
        }
    save_png(test_folder() + "/" + name + ".png", part);
}

// The compositor puts a new window where it likes (sway on the output that has the focus, the
// first here); the game's picture must be whole there.
TEST_P(TwoMonitors, TheWholePictureIsOnOneAndCentredThere) {
    const Layout &l = std::get<0>(GetParam());
    bool full_screen = std::get<1>(GetParam());
    std::string why;
    ASSERT_TRUE(start_desktop(desktop, *l.desktop, l.first.width, l.first.height, l.second.width,
                              l.second.height, l.second.x, l.second.y, &why))
        << why;
    std::vector<Area> monitors = xwayland_monitors(desktop.display);
    ASSERT_EQ(monitors.size(), 2u);
    std::sort(monitors.begin(), monitors.end(),
              [](const Area &a, const Area &b) { return a.width < b.width; });
    std::vector<Area> laid = {l.first, l.second};
    std::sort(laid.begin(), laid.end(),
              [](const Area &a, const Area &b) { return a.width < b.width; });
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(monitors[i].width, laid[i].width);
        EXPECT_EQ(monitors[i].height, laid[i].height);
    }
    // The desktop as it is without the game, the other monitor to stay so.
    Image before;
    ASSERT_TRUE(screenshot(desktop.display, "before", &before));

    GameRun run;
    run.x.display = desktop.display;
    std::string home = fresh_folder("home");
    if (!full_screen) {
        ASSERT_TRUE(write_file(home + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));
    }
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            desktop.display, {"HOME=" + home, "ALLEGRO="}));
    run.window = find_window(desktop.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_for_keyboard(desktop, "StackSwap")) << keyboard_holder(desktop);

    // The monitor the window is on, and the other.
    WindowState own = window_state(desktop.display, run.window);
    Area window = {own.x, own.y, own.width, own.height};
    bool on_first = area_inside(window, monitors[0]);
    const Area &output = monitors[on_first ? 0 : 1], &other = monitors[on_first ? 1 : 0];
    ASSERT_TRUE(area_inside(window, output))
        << "the window, " << own.width << "x" << own.height << "+" << own.x << "+" << own.y
        << ", is not on one monitor";
    if (full_screen) {
        EXPECT_EQ(window.x, output.x);
        EXPECT_EQ(window.y, output.y);
        EXPECT_EQ(window.width, output.width);
        EXPECT_EQ(window.height, output.height);
        run.scale = std::min(output.width / 640, output.height / 480);
        run.left = output.x + (output.width - 640 * run.scale) / 2;
        run.top = output.y + (output.height - 480 * run.scale) / 2;
    } else {
        EXPECT_NEAR(window.x - output.x, output.x + output.width - (window.x + window.width), 2)
            << "the window is not in the middle of its output";
        run.scale = window.width / 640;
        run.left = window.x;
        run.top = window.y;
    }
    // Full screen, every monitor here takes a whole scale.
    if (full_screen || (window.width == 640 * run.scale && window.height == 480 * run.scale)) {
        // Every pixel of the title where it should be.
        ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    }
    // The title drawn in the window (a window at a fraction of the picture's size is held to
    // where it is alone); full screen, black round it over the whole monitor. A screen cast's
    // picture may come a frame late.
    Area picture = {run.left, run.top, 640 * run.scale, 480 * run.scale};
    Image shot;
    auto shown = [&] {
        if (full_screen)
            return lit_pixels(shot, output) == lit_pixels(shot, picture) &&
                   lit_pixels(shot, picture) > long(picture.width) * picture.height / 10;
        return changed_share(before, shot, window.x, window.y, window.width, window.height) > 0.3;
    };
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(100)) {
        ASSERT_TRUE(screenshot(desktop.display, "title", &shot));
        if (shown()) break;
    }
    save_output(shot, output, "the-games-output");
    save_output(shot, other, "the-other-output");
    EXPECT_TRUE(shown()) << (full_screen ? "something lit on the game's monitor round the picture"
                                         : "no title in the window");
    EXPECT_EQ(changed_share(before, shot, other.x, other.y, other.width, other.height), 0)
        << "some of the picture is on the other monitor";
    if (full_screen) {
        EXPECT_EQ(shrink_picture(shot, run.scale, run.left, run.top, false).mixed_blocks, 0)
            << "the picture is not sharp";
    }

    ASSERT_NO_FATAL_FAILURE(end_by_sigterm(run));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TwoMonitors,
                         testing::Combine(testing::ValuesIn(LAYOUTS), testing::Bool()),
                         case_and_screen_name<Layout>);

// The game full screen on sway's one 1920x1080 output, at its title; a fatal failure otherwise.
void start_full_screen(WaylandDesktop &desktop, GameRun &run) {
    std::string why;
    ASSERT_TRUE(start_desktop(desktop, SWAY, 1920, 1080, &why)) << why;
    run.x.display = desktop.display;
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            desktop.display, {"HOME=" + fresh_folder("home"), "ALLEGRO="}));
    run.window = find_window(desktop.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_for_keyboard(desktop, "StackSwap")) << keyboard_holder(desktop);
    run.scale = 2;
    run.left = (1920 - 1280) / 2;
    run.top = (1080 - 960) / 2;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
}

TEST_F(SwayDesktop, ThePictureFollowsTheOutputsModeDuringAMatch) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(desktop, run));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    struct Step {
        int width, height;
    };
    for (const Step &step : {Step{1280, 720}, Step{2560, 1440}, Step{1920, 1080}}) {
        std::string mode = std::to_string(step.width) + "x" + std::to_string(step.height);
        SCOPED_TRACE(mode);
        std::string out;
        ASSERT_EQ(swaymsg(desktop, {"output", "HEADLESS-1", "resolution", mode}, &out), 0) << out;
        Image shot;
        int64_t taken = 0;
        ASSERT_TRUE(wait_for_centred_picture(desktop.display, step.width, step.height,
                                             "match-at-" + mode, &shot, &taken));
        EXPECT_LE(taken, FOLLOW_DEADLINE_MS) << "the picture took " << taken << " ms to follow";
    }
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "the game ended";
    EXPECT_TRUE(leave_match(run)) << "the match did not end on Escape";
}

// Whether sway keeps the game's window full screen, as its tree says.
bool sway_full_screen(const WaylandDesktop &desktop) {
    std::string tree;
    swaymsg(desktop, {"-t", "get_tree"}, &tree);
    // The window's node: its "fullscreen_mode" comes before its "window_properties".
    size_t at = tree.find("\"class\": \"StackSwap\"");
    if (at == std::string::npos) return false;
    size_t mode = tree.rfind("\"fullscreen_mode\": ", at);
    return mode != std::string::npos && tree.compare(mode + 19, 1, "1") == 0;
}

bool wait_for_full_screen(const WaylandDesktop &desktop, bool wanted) {
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(100))
        if (sway_full_screen(desktop) == wanted) return true;
    return false;
}

TEST_F(SwayDesktop, FullScreenComesBackWithTheFocus) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(desktop, run));
    ASSERT_TRUE(sway_full_screen(desktop)) << "the game did not start full screen";

    // Another window takes the focus: sway drops the game's full screen.
    Process terminal;
    std::vector<std::string> env = wayland_environment(desktop);
    env.push_back("HOME=" + fresh_folder("terminal-home"));
    ASSERT_TRUE(run_program(&terminal, {"foot", "--title=terminal", "sleep", "600"},
                            fresh_folder("terminal"), "", env));
    // sway opens it behind the full-screen game; the player then switches to it.
    std::string out, tree;
    for (int64_t until = now_ms() + START_DEADLINE_MS;
         tree.find("\"terminal\"") == std::string::npos && now_ms() < until; pause_ms(100))
        swaymsg(desktop, {"-t", "get_tree"}, &tree);
    ASSERT_EQ(swaymsg(desktop, {"[title=\"terminal\"]", "focus"}, &out), 0) << out;
    ASSERT_TRUE(wait_for_keyboard(desktop, "terminal")) << keyboard_holder(desktop);
    ASSERT_TRUE(wait_for_full_screen(desktop, false)) << "sway kept the game full screen";
    // The terminal stays in front while it has the keyboard: a second of it, looked at often.
    for (int64_t until = now_ms() + 1000; now_ms() < until; pause_ms(50))
        ASSERT_FALSE(sway_full_screen(desktop))
            << "the game took full screen back from the terminal";
    EXPECT_EQ(keyboard_holder(desktop), "terminal");

    // The player comes back to the game.
    ASSERT_EQ(swaymsg(desktop, {"[class=\"StackSwap\"]", "focus"}, &out), 0) << out;
    ASSERT_TRUE(wait_for_keyboard(desktop, "StackSwap")) << keyboard_holder(desktop);
    // X is told nothing of that (sway gave the game X's focus back as it dropped full screen,
    // while the keys went to the terminal): the game knows it has the keyboard at its first key.
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    EXPECT_TRUE(wait_for_full_screen(desktop, true)) << "full screen did not come back; " << [&] {
        std::string t;
        swaymsg(desktop, {"-t", "get_tree"}, &t);
        return t;
    }();
    // Over the whole output, the terminal hidden: the picture and black round it.
    Image shot;
    ASSERT_TRUE(screenshot(desktop.display, "back-full-screen", &shot));
    ScaledPicture s = shrink_picture(shot, run.scale, run.left, run.top, true);
    EXPECT_EQ(s.lit_outside, 0) << "something shows round the picture";

    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
}

// Full screen that the player takes away with sway's own command, the game keeping the
// keyboard, stays away through the keys that follow.
TEST_F(SwayDesktop, FullScreenThePlayerTookAwayStaysAway) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_full_screen(desktop, run));
    ASSERT_TRUE(sway_full_screen(desktop)) << "the game did not start full screen";
    std::string out;
    ASSERT_EQ(swaymsg(desktop, {"[class=\"StackSwap\"]", "fullscreen", "disable"}, &out), 0) << out;
    ASSERT_TRUE(wait_for_full_screen(desktop, false)) << "sway kept the game full screen";
    press(run, "space");
    // Out of full screen the game is sway's tile, below its title bar, with the picture placed
    // again, 2x, in the middle of the window once the game has followed its new size.
    bool menu = false;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !menu && now_ms() < until; pause_ms(100)) {
        WindowState tile = window_state(desktop.display, run.window);
        run.left = tile.x + (tile.width - 640 * run.scale) / 2;
        run.top = tile.y + (tile.height - 480 * run.scale) / 2;
        menu = wait_for(run, MENU_SCREEN, nullptr, 500);
    }
    ASSERT_TRUE(menu) << "no menu in the tile after the key";
    for (int64_t until = now_ms() + 1000; now_ms() < until; pause_ms(50))
        ASSERT_FALSE(sway_full_screen(desktop)) << "the game took full screen back";
    EXPECT_EQ(keyboard_holder(desktop), "StackSwap");
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
}

} // namespace
