// The game on Wayland desktops (sway, GNOME's mutter, KDE's KWin; headless, 1920x1080), played
// through the compositor's own keyboard input as a player's keyboard reaches it, not through XTEST,
// which goes past the compositor to whatever X window holds X's focus. Full screen and the window,
// each started as a player starts it: with no window focused, from a focused Wayland terminal
// (which must receive none of the keys), and while another X program has the focus. Each plays a
// whole session: the menu, a match, a name typed with capitals, the table, and the way out. And a
// match left with Alt+Tab for another window and come back to the same way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "away.h"
#include "harness.h"
#include "wayland_desktop.h"

namespace {

constexpr int WIDTH = 1920, HEIGHT = 1080; // pixels

enum Start { NOTHING_FOCUSED, FROM_A_TERMINAL, AFTER_AN_X_PROGRAM };

struct DesktopCase {
    const char *name;
    const Desktop *desktop;
    Start start;
    bool window; // the player's settings ask for the library's windowed driver
};

const DesktopCase CASES[] = {
    {"SwayFullScreenWithNothingFocused", &SWAY, NOTHING_FOCUSED, false},
    {"SwayFullScreenFromAWaylandTerminal", &SWAY, FROM_A_TERMINAL, false},
    {"SwayFullScreenAfterAnXProgram", &SWAY, AFTER_AN_X_PROGRAM, false},
    {"SwayWindowFromAWaylandTerminal", &SWAY, FROM_A_TERMINAL, true},
    {"GnomeFullScreenWithNothingFocused", &MUTTER, NOTHING_FOCUSED, false},
    {"GnomeFullScreenFromAWaylandTerminal", &MUTTER, FROM_A_TERMINAL, false},
    {"GnomeFullScreenAfterAnXProgram", &MUTTER, AFTER_AN_X_PROGRAM, false},
    {"GnomeWindowFromAWaylandTerminal", &MUTTER, FROM_A_TERMINAL, true},
    // foot ends at once with SIGFPE under KWin's virtual output, so KDE is not tried from a
    // Wayland terminal.
    {"KdeFullScreenWithNothingFocused", &KWIN, NOTHING_FOCUSED, false},
    {"KdeFullScreenAfterAnXProgram", &KWIN, AFTER_AN_X_PROGRAM, false},
    {"KdeWindowWithNothingFocused", &KWIN, NOTHING_FOCUSED, true},
};

void PrintTo(const DesktopCase &c, std::ostream *out) { *out << c.name; }

struct Wayland : E2e, testing::WithParamInterface<DesktopCase> {
    WaylandDesktop desktop;
    void SetUp() override {
        std::string why = desktop_unavailable(*GetParam().desktop);
        if (!why.empty()) GTEST_SKIP() << why;
    }
    void TearDown() override {
        E2e::TearDown();
        stop_desktop(desktop);
    }
};

// The key that shows the terminal has the keyboard, and the character it types there: one that
// no key sent to the game makes, so that a probe landing late (a release that comes late under
// load, and the terminal repeats the key meanwhile) is never taken for a key meant for the game.
constexpr const char *PROBE_KEY = "grave";
constexpr char PROBE = '`';

// What reached the terminal, the probes left out.
std::string typed_in_terminal(const std::string &typed) {
    std::string text = read_file(typed);
    text.erase(std::remove(text.begin(), text.end(), PROBE), text.end());
    return text;
}

// Starts an X program that takes the keyboard (xmessage, titled "message"; xclock, say, takes
// none), and waits until it has it; a fatal failure otherwise.
void start_x_program(const WaylandDesktop &desktop, Process *program) {
    ASSERT_TRUE(run_program(program, {"xmessage", "-title", "message", "An X program"},
                            fresh_folder("message"), desktop.display));
    ASSERT_TRUE(wait_for_keyboard(desktop, "message"))
        << keyboard_holder(desktop) << " has the keyboard; " << read_file(program->stderr_path);
}

// Starts foot running a raw cat into typed, so that every key that reaches the terminal lands in
// the file at once, and waits until it has the keyboard: a probe sent until one lands. A fatal
// failure when none does, or when anything but probes came.
void start_terminal(const WaylandDesktop &desktop, Process *terminal, const std::string &typed) {
    ASSERT_TRUE(write_file(typed, ""));
    std::vector<std::string> env = wayland_environment(desktop);
    env.push_back("HOME=" + fresh_folder("terminal-home"));
    ASSERT_TRUE(run_program(
        terminal,
        {"foot", "--title=terminal", "sh", "-c", "stty raw -echo; exec cat >> '" + typed + "'"},
        fresh_folder("terminal"), "", env));
    bool reached = false;
    for (int64_t until = now_ms() + START_DEADLINE_MS; !reached && now_ms() < until;
         pause_ms(500)) {
        ASSERT_TRUE(send_key(desktop.display, 0, PROBE_KEY));
        reached = !read_file(typed).empty();
    }
    ASSERT_TRUE(reached) << "the terminal never had the keyboard; "
                         << read_file(terminal->stderr_path);
    ASSERT_EQ(typed_in_terminal(typed), "") << "the probe typed something else";
}

// The icon in the window's _NET_WM_ICON, which docks under Wayland read, held against the
// generator's drawing at its size: magenta where it is not drawn, as the pixmap hint is read.
void expect_the_games_icon_for_docks(const std::string &display, unsigned long window) {
    std::string values;
    run_command({"xprop", "-notype", "-f", "_NET_WM_ICON", "32c", "-id", std::to_string(window),
                 "_NET_WM_ICON"},
                display, 10000, &values);
    size_t at = values.find("= ");
    ASSERT_NE(at, std::string::npos) << "no _NET_WM_ICON: " << values;
    std::vector<unsigned long> argb;
    for (const char *p = values.c_str() + at + 2; *p;) {
        char *end;
        argb.push_back(strtoul(p, &end, 10));
        p = *end == ',' ? end + 1 : end + strlen(end);
    }
    Image drawn, icon;
    ASSERT_TRUE(load_image(build_dir() + "/install/icons/stackswap-48.png", &drawn));
    ASSERT_GE(argb.size(), 2u);
    ASSERT_EQ(int(argb[0]), drawn.width);
    ASSERT_EQ(int(argb[1]), drawn.height);
    ASSERT_EQ(argb.size(), 2 + size_t(drawn.width) * drawn.height);
    icon.width = drawn.width;
    icon.height = drawn.height;
    for (size_t i = 2; i < argb.size(); i++) {
        bool shown = (argb[i] >> 24) != 0;
        icon.rgb.push_back(uint8_t(shown ? argb[i] >> 16 : 255));
        icon.rgb.push_back(uint8_t(shown ? argb[i] >> 8 : 0));
        icon.rgb.push_back(uint8_t(shown ? argb[i] : 255));
    }
    EXPECT_GT(picture_agreement(drawn, icon), 0.95) << "the icon for docks is not the game's";
}

// The menu as the screen shows it: every game pixel a one-coloured square, full screen nothing
// lit round the picture; a fatal failure otherwise.
void expect_sharp_menu(GameRun &run, bool whole_screen) {
    Image shot;
    ASSERT_TRUE(grab_screen(run.x.display, &shot));
    ASSERT_EQ(shot.width, WIDTH);
    ScaledPicture s = shrink_picture(shot, run.scale, run.left, run.top, whole_screen);
    EXPECT_EQ(s.mixed_blocks, 0) << "game pixels not shown as " << run.scale << "x" << run.scale
                                 << " squares of one colour";
    if (whole_screen) {
        EXPECT_EQ(s.lit_outside, 0) << "something drawn round the picture";
    }
}

// From the title to the end: the menu (sharp, and full screen with nothing round it), a match
// ended with Escape, "Bo Zed" typed with its capitals, the table, the way out with status 0, and
// the name saved at the top.
void play_a_whole_session(GameRun &run, bool full_screen, const std::string &display) {
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    ASSERT_NO_FATAL_FAILURE(expect_the_games_icon_for_docks(
        display, find_window(display, GAME_CLASS, SCREEN_DEADLINE_MS)));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_NO_FATAL_FAILURE(expect_sharp_menu(run, full_screen));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(type_name(run, "Player 1", "Bo Zed"));
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.game.folder, &rows));
    EXPECT_EQ(rows[0].name, "Bo Zed");
}

TEST_P(Wayland, KeysFromTheCompositorPlayAWholeSession) {
    const DesktopCase &c = GetParam();
    std::string why;
    ASSERT_TRUE(start_desktop(desktop, *c.desktop, WIDTH, HEIGHT, &why)) << why;

    Process other;
    std::string typed = test_folder() + "/typed-in-the-terminal";
    if (c.start == FROM_A_TERMINAL) {
        ASSERT_NO_FATAL_FAILURE(start_terminal(desktop, &other, typed));
    } else if (c.start == AFTER_AN_X_PROGRAM) {
        ASSERT_NO_FATAL_FAILURE(start_x_program(desktop, &other));
    }

    GameRun run;
    run.x.display = desktop.display;
    std::string home = fresh_folder("home");
    if (c.window) {
        ASSERT_TRUE(write_file(home + "/.allegrorc", "[graphics]\ngfx_card = XWIN\n"));
    }
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            desktop.display, {"HOME=" + home, "ALLEGRO="}));
    // What the compositor says; the session below shows whether the keys do reach the game.
    EXPECT_TRUE(wait_for_keyboard(desktop, "StackSwap"))
        << "the compositor never gave the game the keyboard; \"" << keyboard_holder(desktop)
        << "\" had it; " << read_file(run.game.stderr_path);
    run.scale = 2;
    if (c.window) {
        unsigned long window = find_window(desktop.display, GAME_CLASS, SCREEN_DEADLINE_MS);
        ASSERT_NE(window, 0u);
        WindowState own = window_state(desktop.display, window);
        EXPECT_EQ(own.width, 1280);
        EXPECT_EQ(own.height, 960);
        run.left = own.x;
        run.top = own.y;
    } else {
        run.left = (WIDTH - 1280) / 2;
        run.top = (HEIGHT - 960) / 2;
    }

    // Whatever becomes of the session, what the terminal got is said too.
    play_a_whole_session(run, !c.window, desktop.display);
    if (c.start == FROM_A_TERMINAL) {
        EXPECT_FALSE(wait_exit(&other, 0)) << "the terminal has gone";
        EXPECT_EQ(typed_in_terminal(typed), "") << "keys meant for the game reached the terminal";
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, Wayland, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<DesktopCase> &info) {
                             return std::string(info.param.name);
                         });

// The desktops where the player leaves a match with Alt+Tab: from the game to the X program that
// had the keyboard before it, and back.
const DesktopCase ALT_TAB_CASES[] = {
    {"GnomeFullScreenAfterAnXProgram", &MUTTER, AFTER_AN_X_PROGRAM, false},
};

struct WaylandAltTab : Wayland {};

// Alt held, Tab pressed and let go, then Alt let go, through the desktop's own keyboard; then
// the window of that title has the keyboard. A fatal failure when it does not.
void alt_tab(const WaylandDesktop &desktop, const std::string &to) {
    ASSERT_TRUE(key_down(desktop.display, 0, "Alt_L"));
    pause_ms(100);
    ASSERT_TRUE(send_key(desktop.display, 0, "Tab"));
    pause_ms(100);
    ASSERT_TRUE(key_up(desktop.display, 0, "Alt_L"));
    ASSERT_TRUE(wait_for_keyboard(desktop, to))
        << "\"" << keyboard_holder(desktop) << "\" has the keyboard after Alt+Tab";
}

TEST_P(WaylandAltTab, TheMatchWaitsWhileThePlayerIsAway) {
    const DesktopCase &c = GetParam();
    std::string why;
    ASSERT_TRUE(start_desktop(desktop, *c.desktop, WIDTH, HEIGHT, &why)) << why;
    Process other;
    ASSERT_NO_FATAL_FAILURE(start_x_program(desktop, &other));

    GameRun run;
    run.x.display = desktop.display;
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", game_folder("run"),
                            desktop.display, {"HOME=" + fresh_folder("home"), "ALLEGRO="}));
    ASSERT_TRUE(wait_for_keyboard(desktop, "StackSwap"))
        << "\"" << keyboard_holder(desktop) << "\" has the keyboard";
    run.scale = 2;
    run.left = (WIDTH - 1280) / 2;
    run.top = (HEIGHT - 960) / 2;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));

    AwayFigures figures;
    ASSERT_NO_FATAL_FAILURE(away_and_back(
        run, [&] { alt_tab(desktop, "message"); }, [&] { alt_tab(desktop, "StackSwap"); },
        &figures));
    printf("clock as the player left %d s, after the return and a key %d s, then %d s; the game "
           "took %.2f %% of a core while away; the paused match: %s\n",
           figures.left_at, figures.back_at, figures.later, figures.cpu, figures.paused.c_str());
    EXPECT_TRUE(leave_match(run)) << "Escape did not end the match after the pause";
}

INSTANTIATE_TEST_SUITE_P(Desktops, WaylandAltTab, testing::ValuesIn(ALT_TAB_CASES),
                         [](const testing::TestParamInfo<DesktopCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
