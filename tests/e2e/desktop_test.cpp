// The game on a player's desktop, a 1920x1080 screen: the whole screen by default and a managed
// 1280x960 window when the player's ~/.allegrorc asks for the windowed driver, named and classed as
// the desktop entry expects, with the game's own icon; and a session started from the desktop
// entry's Exec lines under a real window manager while another client holds the focus.
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "harness.h"

namespace {

const std::string DESKTOP_SCREEN = "1920x1080x24";
constexpr int DESKTOP_WIDTH = 1920;  // pixels
constexpr int DESKTOP_HEIGHT = 1080; // pixels
constexpr int GAME_WIDTH = 1280;     // pixels, the game's 640x480 picture at 2x on this screen
constexpr int GAME_HEIGHT = 960;     // pixels
const std::string DESKTOP_ENTRY = "install/org.stackswap.StackSwap.desktop"; // in the build

const char NAME_LINE[] = "WM_NAME(STRING) = \"StackSwap\"";
const char CLASS_LINE[] = "WM_CLASS(STRING) = \"stackswap\", \"StackSwap\"";

// What xprop says of a window's name and class.
std::string identity(const std::string &display, unsigned long window) {
    std::string out;
    run_command({"xprop", "-id", std::to_string(window), "WM_NAME", "WM_CLASS"}, display, 5000,
                &out);
    return out;
}

// The icon a window offers the window manager, held against the generator's drawing at its size:
// the library's own icon, a small figure on nothing, fails both.
void expect_the_games_icon(const std::string &display, unsigned long window) {
    std::string ppm = test_folder() + "/window-icon.ppm";
    ASSERT_TRUE(save_window_icon(display, window, ppm)) << "the window offers no icon";
    Image icon, drawn;
    ASSERT_TRUE(load_image(ppm, &icon));
    ASSERT_TRUE(load_image(build_dir() + "/install/icons/stackswap-48.png", &drawn));
    ASSERT_EQ(icon.width, drawn.width);
    ASSERT_EQ(icon.height, drawn.height);
    int shown = 0;
    for (int y = 0; y < icon.height; y++)
        for (int x = 0; x < icon.width; x++)
            if (!near(pixel(icon, x, y), {255, 0, 255}, 0)) shown++;
    // A rounded square: everything but the corners.
    EXPECT_GT(double(shown) / (icon.width * icon.height), 0.9);
    EXPECT_GT(picture_agreement(drawn, icon), 0.95) << "the window's icon is not the game's";
}

struct ScreenCase {
    const char *name;
    const char *players_file; // ~/.allegrorc; null: none
    bool full_screen;
};

const ScreenCase SCREEN_CASES[] = {
    {"NoPlayersFile", nullptr, true},
    {"PlayersFileAsksForTheWindowedDriver", "[graphics]\ngfx_card = XWIN\n", false},
};

void PrintTo(const ScreenCase &c, std::ostream *out) { *out << c.name; }

struct DesktopScreen : E2e, testing::WithParamInterface<ScreenCase> {};

// No window manager here: a managed window is one left to it, mapped at the size asked for.
TEST_P(DesktopScreen, TakesTheWholeScreenOrAManagedWindowNamedAndWithTheGamesIcon) {
    const ScreenCase &c = GetParam();
    std::string home = fresh_folder("home");
    if (c.players_file) {
        ASSERT_TRUE(write_file(home + "/.allegrorc", c.players_file));
    }
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why, DESKTOP_SCREEN)) << why;
    Process game;
    ASSERT_TRUE(run_program(&game, build_dir() + "/stackswap", game_folder("run"), x.display,
                            {"HOME=" + home, "ALLEGRO="}));
    unsigned long window = find_window(x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(window, 0u) << read_file(game.stderr_path);
    // Once the title shows (on a screen where nothing else does), every window is in place: full
    // screen in the middle of the screen, or in the game's own window, which with no window
    // manager stays where it was put.
    // The game's window exists from the library's start and is put in its place before it maps:
    // its place is known once it shows.
    WindowState placed = window_state(x.display, window);
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !placed.viewable && now_ms() < until;
         pause_ms(50))
        placed = window_state(x.display, window);
    ASSERT_TRUE(placed.viewable) << "the game's window never showed";
    GameRun run;
    run.x = x;
    run.game = game;
    run.scale = GAME_WIDTH / 640;
    run.left = c.full_screen ? (DESKTOP_WIDTH - GAME_WIDTH) / 2 : placed.x;
    run.top = c.full_screen ? (DESKTOP_HEIGHT - GAME_HEIGHT) / 2 : placed.y;
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(game.stderr_path);
    Image title;
    ASSERT_TRUE(screenshot(x.display, "title", &title));
    unsigned long shown = shown_window(x.display, window);
    ASSERT_NE(shown, 0u) << "the game shows no window";

    WindowState own = window_state(x.display, window), picture = window_state(x.display, shown);
    EXPECT_NE(identity(x.display, window).find(NAME_LINE), std::string::npos)
        << identity(x.display, window);
    EXPECT_NE(identity(x.display, window).find(CLASS_LINE), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(expect_the_games_icon(x.display, window));
    int left, top;
    if (c.full_screen) {
        // The window manager's own window over the whole screen: none here, so the window
        // itself is there at the screen's size.
        EXPECT_EQ(shown, window) << "the picture is in a window beside the managed one";
        EXPECT_TRUE(own.viewable) << "the managed window is not shown";
        EXPECT_FALSE(own.override_redirect);
        EXPECT_EQ(own.x, 0);
        EXPECT_EQ(own.y, 0);
        EXPECT_EQ(picture.width, DESKTOP_WIDTH);
        EXPECT_EQ(picture.height, DESKTOP_HEIGHT);
        // The full-screen window says who it is too.
        EXPECT_NE(identity(x.display, shown).find(NAME_LINE), std::string::npos)
            << identity(x.display, shown);
        EXPECT_NE(identity(x.display, shown).find(CLASS_LINE), std::string::npos);
        left = (DESKTOP_WIDTH - GAME_WIDTH) / 2;
        top = (DESKTOP_HEIGHT - GAME_HEIGHT) / 2;
    } else {
        EXPECT_TRUE(own.viewable) << "the managed window is not shown";
        EXPECT_FALSE(own.override_redirect);
        EXPECT_EQ(own.width, GAME_WIDTH);
        EXPECT_EQ(own.height, GAME_HEIGHT);
        // Nothing larger: no window over the whole screen.
        EXPECT_EQ(picture.width, GAME_WIDTH);
        EXPECT_EQ(picture.height, GAME_HEIGHT);
        left = own.x;
        top = own.y;
    }
    // The picture is where that window is, and nothing else is lit.
    double inside = mean_brightness(title, left, top, GAME_WIDTH, GAME_HEIGHT);
    double whole = mean_brightness(title, 0, 0, title.width, title.height);
    EXPECT_GT(inside, 1) << "no title where the game's window is";
    EXPECT_NEAR(whole * title.width * title.height, inside * GAME_WIDTH * GAME_HEIGHT,
                0.01 * inside * GAME_WIDTH * GAME_HEIGHT);

    kill(game.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(&game, EXIT_DEADLINE_MS));
    EXPECT_EQ(game.status, 0) << read_file(game.stderr_path);
}

INSTANTIATE_TEST_SUITE_P(Cases, DesktopScreen, testing::ValuesIn(SCREEN_CASES),
                         [](const testing::TestParamInfo<ScreenCase> &info) {
                             return std::string(info.param.name);
                         });

// The words of the Exec line of a group of the build's desktop entry (the entry uses neither
// field codes nor quoting); empty when the group has none.
std::vector<std::string> desktop_exec(const std::string &group) {
    bool in_group = false;
    for (const std::string &line : lines_of(read_file(build_dir() + "/" + DESKTOP_ENTRY))) {
        if (!line.empty() && line[0] == '[') in_group = line == group;
        if (!in_group || line.rfind("Exec=", 0) != 0) continue;
        std::vector<std::string> words;
        std::istringstream split(line.substr(5));
        for (std::string word; split >> word;)
            words.push_back(word);
        return words;
    }
    return {};
}

// Windows of one X client share the bits above the server's resource mask.
bool same_client(unsigned long a, unsigned long b) {
    return (a & ~0x1ffffful) == (b & ~0x1ffffful);
}

struct SessionCase {
    const char *name;
    const char *group; // of the desktop entry
    bool window;       // the game in a window rather than over the whole screen
};

const SessionCase SESSION_CASES[] = {
    {"MainEntry", "[Desktop Entry]", false},
    {"InAWindowAction", "[Desktop Action Window]", true},
};

void PrintTo(const SessionCase &c, std::ostream *out) { *out << c.name; }

struct WindowManagerSession : E2e, testing::WithParamInterface<SessionCase> {};

// openbox manages the screen and another client has the focus when the game starts from its menu
// entry; keys are typed as a person types them, to whatever holds the keyboard, with no click.
TEST_P(WindowManagerSession, KeysReachTheGameWithoutAClickAndTheDesktopStaysAsItWas) {
    const SessionCase &c = GetParam();
    std::vector<std::string> command = desktop_exec(c.group);
    ASSERT_FALSE(command.empty()) << "no Exec line in " << c.group;
    // Where a desktop finds the command on its PATH; here the build tree's launchers.
    std::string launchers = build_dir() + "/launch";
    command[0] = launchers + "/" + command[0];
    ASSERT_TRUE(file_exists(command[0])) << command[0];

    std::string home = fresh_folder("home"), data = fresh_folder("data");
    std::vector<std::string> desktop = {"HOME=" + home, "ALLEGRO="};
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why, DESKTOP_SCREEN)) << why;
    Process wm, other, game;
    ASSERT_TRUE(start_window_manager(&wm, x.display, desktop));

    ASSERT_TRUE(run_program(&other,
                            {"xmessage", "-name", "other", "Another client, with the focus"},
                            fresh_folder("other"), x.display, desktop));
    unsigned long other_window = find_window(x.display, "Xmessage", SCREEN_DEADLINE_MS);
    ASSERT_NE(other_window, 0u) << "the other client shows no window";
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;
         !same_client(focused_window(x.display), other_window) && now_ms() < until; pause_ms(100)) {
    }
    ASSERT_TRUE(same_client(focused_window(x.display), other_window))
        << "the other client did not get the focus";

    desktop.push_back("XDG_DATA_HOME=" + data);
    desktop.push_back("PATH=" + launchers + ":" + getenv("PATH"));
    ASSERT_TRUE(run_program(&game, command, fresh_folder("cwd"), x.display, desktop));
    unsigned long window = find_window(x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(window, 0u) << read_file(game.stderr_path);
    int left = (DESKTOP_WIDTH - GAME_WIDTH) / 2, top = (DESKTOP_HEIGHT - GAME_HEIGHT) / 2;
    if (c.window) {
        EXPECT_TRUE(wait_until_managed(x.display, window));
        WindowState own = window_state(x.display, window);
        EXPECT_EQ(own.width, GAME_WIDTH);
        EXPECT_EQ(own.height, GAME_HEIGHT);
        left = own.x;
        top = own.y;
    }

    // The game's keys, typed to whatever holds the keyboard, and its screens where it shows them.
    GameRun run;
    run.x = x;
    run.game = game;
    run.left = left;
    run.top = top;
    run.scale = GAME_WIDTH / 640;
    // The title, and the game resting in its wait for a key, before the first key.
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    testing::AssertionResult menu = press_for(run, "space", MENU_SCREEN);
    ASSERT_TRUE(menu) << "the keys did not reach the game; the focus on "
                      << focused_window(x.display) << ", the game's window " << window;
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space"); // which ends the game
    ASSERT_TRUE(wait_exit(&game, EXIT_DEADLINE_MS)) << "the keys did not reach the game";
    EXPECT_EQ(game.status, 0) << read_file(game.stderr_path);
    EXPECT_TRUE(file_exists(data + "/stackswap/scores"));

    WindowState left_behind = window_state(x.display, other_window);
    EXPECT_TRUE(left_behind.exists && left_behind.viewable) << "the other client's window is gone";
    EXPECT_TRUE(same_client(focused_window(x.display), other_window))
        << "the focus did not go back to the other client";
    std::string size;
    run_command({"xdotool", "getdisplaygeometry"}, x.display, 5000, &size);
    EXPECT_EQ(size, "1920 1080\n") << "the screen's size changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowManagerSession, testing::ValuesIn(SESSION_CASES),
                         [](const testing::TestParamInfo<SessionCase> &info) {
                             return std::string(info.param.name);
                         });

// The launchers take --window alone: anything else is refused before the player's folder is made.
struct Launcher : E2e {};

TEST_F(Launcher, RefusesOtherArgumentsWithStatus2) {
    for (const std::vector<std::string> &arguments :
         std::vector<std::vector<std::string>>{{"--fullscreen"}, {"--window", "--window"}}) {
        std::string home = fresh_folder("home");
        std::vector<std::string> command = {build_dir() + "/launch/stackswap"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        Process launcher;
        ASSERT_TRUE(run_program(&launcher, command, fresh_folder("cwd"), "",
                                {"HOME=" + home, "XDG_DATA_HOME="}));
        ASSERT_TRUE(wait_exit(&launcher, EXIT_DEADLINE_MS));
        EXPECT_EQ(launcher.status, 2) << arguments[0];
        EXPECT_EQ(lines_of(read_file(launcher.stderr_path)),
                  std::vector<std::string>{
                      "stackswap: the only option is --window, for a window instead of the whole "
                      "screen."});
        EXPECT_FALSE(file_exists(home + "/.local")) << "the launcher made the player's folder";
    }
}

// The player's folder is the player's alone: made so whatever the umask, and refused, with one
// sentence and status 1, where another user could put a file in it (as ssh does with ~/.ssh).
TEST_F(Launcher, MakesThePlayersFolderTheirsAloneAndRefusesOneOthersMayWrite) {
    std::string data = fresh_folder("data");
    Process launcher;
    // Without a display the game itself then ends at once; the folder is made before it starts.
    ASSERT_TRUE(run_program(
        &launcher, {"sh", "-c", "umask 000 && exec \"$0\"", build_dir() + "/launch/stackswap"},
        fresh_folder("cwd"), "", {"XDG_DATA_HOME=" + data}));
    ASSERT_TRUE(wait_exit(&launcher, EXIT_DEADLINE_MS));
    struct stat facts;
    ASSERT_EQ(stat((data + "/stackswap").c_str(), &facts), 0) << read_file(launcher.stderr_path);
    EXPECT_EQ(facts.st_mode & 07777, 0700u);

    for (mode_t mode : {01777, 0770, 0702}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod((data + "/stackswap").c_str(), mode), 0);
        ASSERT_TRUE(run_program(&launcher, build_dir() + "/launch/stackswap", fresh_folder("cwd"),
                                "", {"XDG_DATA_HOME=" + data}));
        ASSERT_TRUE(wait_exit(&launcher, EXIT_DEADLINE_MS));
        EXPECT_EQ(launcher.status, 1);
        EXPECT_EQ(lines_of(read_file(launcher.stderr_path)),
                  std::vector<std::string>{"stackswap: will not keep the scores in the folder " +
                                           data +
                                           "/stackswap, because others may write in it (chmod 700 "
                                           "makes it yours alone)."});
    }
}

} // namespace
