// The Windows programs of the zip under Wine, on one private X server and one fresh Wine prefix
// (tests/windows/run.sh makes both ready): a whole session of each program, and the start-up
// failures a player can meet, each a message box and status 1.
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "e2e/away.h"
#include "e2e/harness.h"
#include "wine_setup.h"

namespace {

// One X server and one Wine prefix for every test: Wine keeps one desktop process per prefix, on
// the display it first met, so the programs run one after the other on the same display.
XServer x;
testing::Environment *const wine_environment =
    testing::AddGlobalTestEnvironment(new WineEnvironment(&x, "640x480x16"));

// Keys go through XTEST to whatever has the focus, as a player's keyboard does (a run's window
// 0). The screens that wait for a key take a tap (down and up at once): a key held down under
// load could outlast the library's 250 ms before it repeats the key, and a repeat would skip the
// next screen. The match reads the keys' state, which under Wine misses a tap, so a key there is
// held for 250 ms. A tap or hold is tried again, at most three times, while next does not show:
// a loaded machine may miss a hold, and none of these keys does harm on the screen it leads to.
testing::AssertionResult press_until(GameRun &run, const std::string &key, const Screen &next,
                                     int held_ms = 0, Image *shot = nullptr) {
    testing::AssertionResult seen = testing::AssertionFailure();
    for (int attempt = 0; attempt < 3 && !seen; attempt++) {
        if (held_ms == 0)
            press(run, key);
        else
            hold(run, key, held_ms, 0);
        seen = wait_for(run, next, shot, 10000);
    }
    return seen;
}

// The .exe of program in game started with wine in folder, which is not the game's folder:
// blocks.dat must be found beside the .exe. env adds to this process's environment.
bool start_windows_program(Process *process, const std::string &game, const std::string &program,
                           const std::string &folder, const std::vector<std::string> &env = {}) {
    return run_program(process, std::vector<std::string>{"wine", game + "/" + program + ".exe"},
                       folder, x.display, env);
}

// Whether a window of the program (an X window whose class is the .exe's name) has a size in the
// given range on display; *seen gets every window of the program, xwininfo's line each.
bool window_of_size(const std::string &program, int min_w, int max_w, int min_h, int max_h,
                    std::string *seen = nullptr, const std::string &display = x.display) {
    bool found = false;
    for (const TreeWindow &window : window_tree(display)) {
        if (!window_of_program(window, program)) continue;
        if (seen) *seen += window.line + "\n";
        found = found || (window.width >= min_w && window.width <= max_w &&
                          window.height >= min_h && window.height <= max_h);
    }
    return found;
}

// The id of the library's message box (a window of the program of a box's size), or 0.
unsigned long message_box(const std::string &program) {
    for (const TreeWindow &window : window_tree(x.display))
        if (window_of_program(window, program) && window.width >= 100 && window.width <= 600 &&
            window.height >= 30 && window.height <= 400)
            return window.id;
    return 0;
}

// The id of the program's window of exactly width x height on display, or 0.
unsigned long window_id(const std::string &program, int width, int height,
                        const std::string &display) {
    for (const TreeWindow &window : window_tree(display))
        if (window_of_program(window, program) && window.width == width && window.height == height)
            return window.id;
    return 0;
}

// Waits until no window of program is left from an earlier run, whose picture could be taken
// for the new run's; false, with those windows in *left, when some stay for 20 s.
bool no_window_left(const std::string &program, std::string *left,
                    const std::string &display = x.display) {
    for (int64_t until = now_ms() + 20000; now_ms() < until; pause_ms(200)) {
        left->clear();
        if (!window_of_size(program, 0, 100000, 0, 100000, left, display)) return true;
    }
    return false;
}

// One look a second while a Wine program starts leaves the processor to the whole-program tests
// that run beside these.
constexpr int LOOK_EVERY_MS = 1000;

// The player's folder that the game makes in prefix: %APPDATA%\StackSwap of the one user.
std::string player_folder(const std::string &prefix = wine_prefix()) {
    glob_t found;
    std::string pattern = prefix + "/drive_c/users/*/AppData/Roaming";
    std::string folder;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc == 1)
        folder = std::string(found.gl_pathv[0]) + "/StackSwap";
    globfree(&found);
    return folder;
}

struct WineSession : testing::TestWithParam<std::string> {
    void TearDown() override { kill_program(&run.game); }
    GameRun run; // on the one X server; keys to whatever has the focus
};

// Starts program from another folder on run's X server, gives its full-screen window (the size
// of that screen) the focus and waits for the title. env adds to the program's environment. A
// fatal failure when it does not come: call it in ASSERT_NO_FATAL_FAILURE.
void start_to_title(GameRun &run, const std::string &program, int width = 640, int height = 480,
                    const std::vector<std::string> &env = {}) {
    int64_t started = now_ms();
    const std::string &display = run.x.display;
    run.rest_within_ms = 2000; // a program under Wine is never seen resting
    std::string left;
    ASSERT_TRUE(no_window_left(program, &left, display)) << left;
    Process &game = run.game;
    // Wine's own errors too, so that a start that fails says why.
    std::vector<std::string> environment = env;
    environment.push_back("WINEDEBUG=-all,err+all");
    ASSERT_TRUE(run_program(&game, {"wine", game_dir() + "/" + program + ".exe"},
                            fresh_folder("elsewhere"), display, environment));
    // With no window manager nothing gives the new window the focus, which a desktop does (or a
    // click); the library pauses a full-screen program that does not have it.
    unsigned long window = 0;
    for (int64_t until = now_ms() + 60000; now_ms() < until && !window && !wait_exit(&game, 0);
         pause_ms(LOOK_EVERY_MS))
        window = window_id(program, width, height, display);
    if (!window && wait_exit(&game, 0))
        FAIL() << "ended with status " << game.status << " after " << now_ms() - started
               << " ms, before its window showed; it said: " << standard_error(game);
    ASSERT_NE(window, 0u) << "no " << width << "x" << height << " window within 60 s";
    run_command({"xdotool", "windowfocus", std::to_string(window)}, display, 5000);
    testing::AssertionResult title = wait_for(run, TITLE_SCREEN, nullptr, 60000);
    if (!title) {
        std::string tree, focus;
        run_command({"xwininfo", "-root", "-tree"}, display, 5000, &tree);
        run_command({"xdotool", "getwindowfocus", "getwindowname"}, display, 5000, &focus);
        FAIL() << title.message() << "; focus on " << focus << "windows:\n" << tree;
    }
    printf("[ wine     ] %s: the title after %lld ms\n", program.c_str(),
           static_cast<long long>(now_ms() - started));
}

// From the table through the menu and the closing title to the program's end, with status 0.
void leave_from_table(GameRun &run) {
    ASSERT_TRUE(press_until(run, "space", MENU_SCREEN)) << "after the table";
    EXPECT_TRUE(press_until(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the closing title";
    EXPECT_EQ(run.game.status, 0);
}

TEST_P(WineSession, TitleMenuMatchNameTableAndLeaving) {
    const std::string program = GetParam();
    std::string folder = player_folder();
    ASSERT_FALSE(folder.empty()) << "no AppData\\Roaming in " << wine_prefix();
    ASSERT_EQ(run_command({"rm", "-rf", folder}, "", 5000), 0);
    int64_t started = now_ms();
    run.x = x;
    ASSERT_NO_FATAL_FAILURE(start_to_title(run, program));

    ASSERT_TRUE(press_until(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_until(run, "1", MATCH_SCREEN));
    // The name entry shows three seconds after the end of the match.
    ASSERT_TRUE(press_until(run, "Escape", offered_name_screen(1), 250));
    Image table;
    ASSERT_TRUE(press_until(run, "Return", TABLE_SCREEN, 0, &table));
    EXPECT_GT(text_shown(table, table_name(0, "Player 1")), 0.8);

    ASSERT_NO_FATAL_FAILURE(leave_from_table(run));
    printf("[ wine     ] %s: the session took %lld ms\n", program.c_str(),
           static_cast<long long>(now_ms() - started));

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    EXPECT_EQ(rows[1].name, "Quorvandel");
    EXPECT_FALSE(file_exists(folder + "/scores.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Programs, WineSession, testing::Values("stackswap", "stackswap-solid"),
                         program_test_name);

// On a 1920x1080 desktop, a player's common one, where every frame is drawn at 2x and so takes
// longest: in a copy of the prefix, since Wine keeps one desktop per prefix, on the display it
// first met.
struct WineNameEntry : testing::Test {
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(start_x_server(&run.x, &why, "1920x1080x24")) << why;
        ASSERT_EQ(run_command({"rm", "-rf", prefix}, "", 60000), 0);
        ASSERT_EQ(run_command({"cp", "-a", wine_prefix(), prefix}, "", 120000), 0);
        run.left = 320;
        run.top = 60;
        run.scale = 2;
    }
    void TearDown() override {
        kill_program(&run.game);
        run_command({"env", "WINEPREFIX=" + prefix, "wineserver", "--kill"}, run.x.display, 20000);
        stop_x_server(&run.x);
        run_command({"rm", "-rf", prefix}, "", 60000);
    }
    const std::string prefix = wine_prefix() + "-names";
    GameRun run; // keys to whatever has the focus
};

// Types text to whatever has the focus as a quick player does, a key every 60 ms, Shift among
// them: Shift goes down 60 ms before its capital and comes up as the capital is let go.
void type_as_player(const std::string &display, const std::string &text) {
    for (char c : text) {
        bool capital = c >= 'A' && c <= 'Z';
        if (capital) {
            key_down(display, 0, "Shift_L");
            pause_ms(60);
        }
        std::string key = c == ' ' ? "space" : std::string(1, capital ? c - 'A' + 'a' : c);
        key_down(display, 0, key);
        pause_ms(12); // held as type_text holds a key
        key_up(display, 0, key);
        if (capital) key_up(display, 0, "Shift_L");
        pause_ms(60);
    }
}

// Under Wine the keys reach the game from the library's input thread, at any moment of the name
// entry's redraw; none may be lost (a name entry that emptied the key buffer before each key once
// lost about half at a key every 120-150 ms), and each capital must land on its own letter (the
// library once took the case from the Shift state when its thread reached the letter: "bo ZED").
TEST_F(WineNameEntry, ANameTypedAt60MsAKeyArrivesWhole) {
    std::string folder = player_folder(prefix);
    ASSERT_FALSE(folder.empty()) << "no AppData\\Roaming in " << prefix;
    ASSERT_EQ(run_command({"rm", "-rf", folder}, "", 5000), 0);
    ASSERT_NO_FATAL_FAILURE(start_to_title(run, "stackswap", 1920, 1080, {"WINEPREFIX=" + prefix}));
    ASSERT_TRUE(press_until(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_until(run, "1", MATCH_SCREEN));
    ASSERT_TRUE(press_until(run, "Escape", offered_name_screen(1), 250));
    // "Player 1" erased, the name typed with a slip and its mend, none of the keys waited for.
    const std::string &display = run.x.display;
    type_keys(display, 0, std::vector<std::string>(8, "BackSpace"));
    type_as_player(display, "Bo Zex");
    type_keys(display, 0, {"BackSpace"});
    type_as_player(display, "d");
    // Not fatal: the saved table then tells what came out.
    EXPECT_TRUE(wait_for(run, name_entry_screen("Bo Zed")))
        << "the typed name never showed whole, capitals in place";
    ASSERT_TRUE(press_until(run, "Return", TABLE_SCREEN));
    ASSERT_NO_FATAL_FAILURE(leave_from_table(run));

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    EXPECT_EQ(rows[0].name, "Bo Zed");
}

// A start-up failure: the game folder as the zip has it but for one change, and the sentence the
// game must say.
struct Failure {
    const char *name;
    const char *change;   // a shell command run in the copy of the game folder
    bool file_in_the_way; // a file where the player's folder should be made
    std::string sentence;
    bool open_to_all = false; // the player's folder made beforehand, mode 0777 (Wine's Everyone)
};

struct WineFailures : testing::Test {
    void TearDown() override {
        kill_program(&game);
        std::string folder = player_folder();
        if (!folder.empty()) unlink(folder.c_str());
    }
    Process game;
};

TEST_F(WineFailures, EachIsOneSentenceInAMessageBoxThenStatus1) {
    // Wine sets %APPDATA% from its own profile, whatever the environment says.
    const std::string folder = player_folder();
    ASSERT_FALSE(folder.empty()) << "no AppData\\Roaming in " << wine_prefix();
    const std::string user = folder.substr(0, folder.find("/AppData/"));
    const std::string windows_folder =
        "C:\\users\\" + user.substr(user.rfind('/') + 1) + "\\AppData\\Roaming\\StackSwap";
    const Failure failures[] = {
        {"cut", "head -c 500000 blocks.dat >cut && mv cut blocks.dat", false,
         "StackSwap cannot use blocks.dat: the file is cut short or damaged."},
        {"missing", "rm blocks.dat", false,
         "StackSwap cannot load blocks.dat from the folder of the game."},
        {"folder others may write", "true", false,
         "StackSwap will not keep the scores in the folder " + windows_folder +
             ", because others may write in it.",
         true},
        {"folder blocked", "true", true,
         "StackSwap cannot use the folder " + windows_folder +
             " for the scores, because a file of that name is in the way."},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        ASSERT_EQ(run_command({"rm", "-rf", folder}, "", 5000), 0);
        if (failure.file_in_the_way) {
            ASSERT_TRUE(write_file(folder, "a file where the folder should be"));
        }
        if (failure.open_to_all) {
            ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        }
        std::string copy = fresh_folder(failure.name);
        ASSERT_EQ(run_command({"sh", "-c",
                               std::string("cd \"$1\" && cp -r \"$0\"/. . && ") + failure.change,
                               game_dir(), copy},
                              "", 10000),
                  0);
        std::string left;
        ASSERT_TRUE(no_window_left("stackswap", &left)) << left;
        ASSERT_TRUE(start_windows_program(&game, copy, "stackswap",
                                          fresh_folder(std::string(failure.name) + " run")));
        unsigned long box = 0;
        for (int64_t until = now_ms() + 60000; now_ms() < until && !box && !wait_exit(&game, 0);
             pause_ms(300))
            box = message_box("stackswap");
        EXPECT_NE(box, 0u) << "no message box within 60 s";
        // A box that has just appeared may not take keys yet: Return until the program ends.
        // With no window manager nothing gives the box the focus, and a key then goes to the
        // window under the pointer, which need not be the box: the pointer is put in a corner,
        // so that only the focus given here brings the keys to the box.
        run_command({"xdotool", "mousemove", "0", "0"}, x.display, 5000);
        for (int64_t until = now_ms() + 60000; now_ms() < until && !wait_exit(&game, 1000);) {
            if (box) run_command({"xdotool", "windowfocus", std::to_string(box)}, x.display, 5000);
            send_key(x.display, 0, "Return");
        }
        if (!wait_exit(&game, 0)) {
            std::string tree, focus;
            run_command({"xwininfo", "-root", "-tree"}, x.display, 5000, &tree);
            run_command({"xdotool", "getwindowfocus"}, x.display, 5000, &focus);
            if (focus.empty()) focus = "none (keys to the window under the pointer)\n";
            FAIL() << "still running 60 s after the message box showed; focus on " << focus
                   << "windows:\n"
                   << tree;
        }
        EXPECT_EQ(game.status, 1);
        std::string said = standard_error(game);
        EXPECT_NE(said.find(failure.sentence + "\n"), std::string::npos) << said;
    }
}

// On a 1920x1080 desktop the program takes the whole screen and shows the title at 2x, 1280x960 in
// the middle on black. Wine keeps one desktop per prefix, on the display it first met, so this
// runs in a copy of the prefix on an X server of that size.
TEST(WineFullScreen, TheTitleAt2xInTheMiddleOfA1920x1080Screen) {
    XServer desktop;
    std::string why;
    ASSERT_TRUE(start_x_server(&desktop, &why, "1920x1080x24")) << why;
    const std::string prefix = wine_prefix() + "-1920x1080";
    ASSERT_EQ(run_command({"rm", "-rf", prefix}, "", 60000), 0);
    ASSERT_EQ(run_command({"cp", "-a", wine_prefix(), prefix}, "", 120000), 0);
    Image picture;
    ASSERT_TRUE(reference_picture(TITLE_BMP, &picture));
    Process game;
    ASSERT_TRUE(run_program(&game, std::vector<std::string>{"wine", game_dir() + "/stackswap.exe"},
                            fresh_folder("elsewhere"), desktop.display, {"WINEPREFIX=" + prefix}));
    Image shot;
    bool shown = false;
    for (int64_t until = now_ms() + 90000; !shown && now_ms() < until && !wait_exit(&game, 0);
         pause_ms(LOOK_EVERY_MS)) {
        // With no window manager nothing gives the new window the focus, which the library's
        // full-screen drivers wait for.
        run_command(
            {"xdotool", "search", "--onlyvisible", "--class", "stackswap.exe", "windowfocus"},
            desktop.display, 5000);
        shown = screenshot(desktop.display, "title at 2x", &shot) && shot.width == 1920 &&
                shot.height == 1080 &&
                picture_agreement(shrink_picture(shot, 2, 320, 60, false).picture, picture) > 0.95;
    }
    EXPECT_TRUE(shown) << "no title at 2x at (320, 60) within 90 s; "
                       << read_file(game.stderr_path);
    if (shown) {
        ScaledPicture s = shrink_picture(shot, 2, 320, 60, true);
        EXPECT_EQ(s.mixed_blocks, 0) << "game pixels not shown as 2x2 squares of one colour";
        EXPECT_EQ(s.lit_outside, 0) << "something drawn round the picture";
    }
    kill_program(&game);
    run_command({"env", "WINEPREFIX=" + prefix, "wineserver", "--kill"}, desktop.display, 20000);
    stop_x_server(&desktop);
    run_command({"rm", "-rf", prefix}, "", 60000);
}

// A copy of the prefix on an X server of its own size (Wine keeps one desktop per prefix, on the
// display it first met), the game started there full screen and its window given the focus once
// it shows (no window manager does that here).
struct WineDesktop : testing::Test {
    void start(const std::string &screen, const std::string &name) {
        std::string why;
        ASSERT_TRUE(start_x_server(&desktop, &why, screen)) << why;
        start_game(name);
    }
    // The same on the X server started already.
    void start_game(const std::string &name) {
        prefix = wine_prefix() + "-" + name;
        ASSERT_EQ(run_command({"rm", "-rf", prefix}, "", 60000), 0);
        ASSERT_EQ(run_command({"cp", "-a", wine_prefix(), prefix}, "", 120000), 0);
        ASSERT_TRUE(
            run_program(&game, std::vector<std::string>{"wine", game_dir() + "/stackswap.exe"},
                        fresh_folder("elsewhere"), desktop.display, {"WINEPREFIX=" + prefix}));
    }
    // Screenshots, the game's window focused before each, until one agrees with expected at
    // (left, top) in at least share of its pixels (90 s: Wine starts slowly); *shot gets it.
    bool wait_for_picture(const Image &expected, int left, int top, double share, Image *shot) {
        for (int64_t until = now_ms() + 90000; now_ms() < until && !wait_exit(&game, 0);
             pause_ms(LOOK_EVERY_MS)) {
            run_command(
                {"xdotool", "search", "--onlyvisible", "--class", "stackswap.exe", "windowfocus"},
                desktop.display, 5000);
            if (grab_screen(desktop.display, shot) &&
                agreement_at(*shot, expected, left, top, 8) >= share)
                return true;
        }
        return false;
    }
    void TearDown() override {
        kill_program(&game);
        kill_program(&wm);
        run_command({"env", "WINEPREFIX=" + prefix, "wineserver", "--kill"}, desktop.display,
                    20000);
        stop_x_server(&desktop);
        if (!prefix.empty()) run_command({"rm", "-rf", prefix}, "", 60000);
    }
    XServer desktop;
    std::string prefix;
    Process game;
    Process wm; // a window manager, where a test starts one
};

// On a 1366x768 laptop's screen no whole scale comes near filling it: the title fills its height
// through the filter, 1024x768 in the middle. The library's windowed driver takes widths of a
// multiple of 4 only, so the window is 1368 wide, and the picture is centred on the 1366 shown.
TEST_F(WineDesktop, TheTitleFilteredToFillA1366x768Screen) {
    ASSERT_NO_FATAL_FAILURE(start("1366x768x24", "1366x768"));
    Image title;
    ASSERT_TRUE(reference_picture(TITLE_BMP, &title));
    Image shot;
    bool shown = wait_for_picture(area_scaled(title, 1024, 768), 171, 0, 0.95, &shot);
    if (!shot.rgb.empty()) save_png(test_folder() + "/title at 1366x768.png", shot);
    ASSERT_TRUE(shown) << "no title filtered to 1024x768 at (171, 0) within 90 s; "
                       << read_file(game.stderr_path);
    LitBounds lit = lit_bounds(shot);
    EXPECT_GE(lit.height, 768 * 95 / 100) << "the title is lit in " << lit.height << " rows";
    EXPECT_LE(std::abs(lit.left - (1366 - lit.left - lit.width)), 1)
        << "lit from " << lit.left << ", " << lit.width << " wide: not centred";
}

// Full screen is a window over the monitor, not DirectDraw's exclusive mode, which gives its
// window up when another takes the focus (under Wine and openbox it went, the screen black): a
// window the player switches to comes up over the game, and the game's picture stays behind it.
TEST_F(WineDesktop, AWindowSwitchedToComesUpOverTheGameWhosePictureStaysBehindIt) {
    std::string why;
    ASSERT_TRUE(start_x_server(&desktop, &why, "1920x1080x24")) << why;
    ASSERT_TRUE(start_window_manager(&wm, desktop.display, {"HOME=" + fresh_folder("home")}));
    ASSERT_NO_FATAL_FAILURE(start_game("focus"));
    Image title, shot;
    ASSERT_TRUE(reference_picture(TITLE_BMP, &title));
    Image at_2x = area_scaled(title, 1280, 960); // a whole 2x: each pixel a 2x2 square
    ASSERT_TRUE(wait_for_picture(at_2x, 320, 60, 0.95, &shot))
        << "no title at 2x within 90 s; " << read_file(game.stderr_path);

    Process other;
    ASSERT_TRUE(run_program(&other, {"xmessage", "-center", "another window"},
                            fresh_folder("other"), desktop.display));
    unsigned long other_window = find_window(desktop.display, "Xmessage", SCREEN_DEADLINE_MS);
    ASSERT_NE(other_window, 0u);
    ASSERT_TRUE(wait_until_managed(desktop.display, other_window));
    run_command({"xdotool", "windowactivate", std::to_string(other_window)}, desktop.display, 5000);
    // The other window's middle, white, on the screen.
    WindowState at = window_state(desktop.display, other_window);
    bool over = false;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !over && now_ms() < until; pause_ms(200)) {
        if (!grab_screen(desktop.display, &shot)) continue;
        long white = 0;
        for (int y = at.y; y < at.y + at.height; y++)
            for (int x = at.x; x < at.x + at.width; x++)
                white += near(pixel(shot, x, y), {255, 255, 255}, 16);
        over = white * 2 > long(at.width) * at.height;
    }
    save_png(test_folder() + "/another window over the game.png", shot);
    EXPECT_TRUE(over) << "the window switched to is not shown over the game, at " << at.width << "x"
                      << at.height << "+" << at.x << "+" << at.y;
    EXPECT_GE(agreement_at(shot, at_2x, 320, 60, 8), 0.9) << "the game's picture gone behind it";
    kill_program(&other);
}

// Windows of one X client share the bits above the server's resource mask.
bool same_client(unsigned long a, unsigned long b) {
    return (a & ~0x1ffffful) == (b & ~0x1ffffful);
}

// A match whose window another takes the focus from waits, as on Linux: the library's own pause,
// which stops the game's drawing and goes on with no key, is off. Under openbox on 1920x1080,
// another window is activated as a task bar does it, then the game's again.
TEST_F(WineDesktop, AMatchLeftForAnotherWindowWaitsForThePlayer) {
    std::string why;
    ASSERT_TRUE(start_x_server(&desktop, &why, "1920x1080x24")) << why;
    ASSERT_TRUE(start_window_manager(&wm, desktop.display, {"HOME=" + fresh_folder("home")}));
    // The other window first: a window that opens takes the focus.
    Process other;
    ASSERT_TRUE(run_program(&other, {"xmessage", "-geometry", "+0+0", "another window"},
                            fresh_folder("other"), desktop.display));
    unsigned long other_window = find_window(desktop.display, "Xmessage", SCREEN_DEADLINE_MS);
    ASSERT_NE(other_window, 0u);
    ASSERT_TRUE(wait_until_managed(desktop.display, other_window));
    ASSERT_NO_FATAL_FAILURE(start_game("away"));
    Image title, shot;
    ASSERT_TRUE(reference_picture(TITLE_BMP, &title));
    ASSERT_TRUE(wait_for_picture(area_scaled(title, 1280, 960), 320, 60, 0.95, &shot))
        << "no title at 2x within 90 s; " << read_file(game.stderr_path);
    unsigned long window = find_window(desktop.display, "stackswap.exe", SCREEN_DEADLINE_MS);
    ASSERT_NE(window, 0u);

    GameRun run; // keys to whatever has the focus
    run.x = desktop;
    run.game = game;
    run.rest_within_ms = 2000; // a program under Wine is never seen resting
    run.scale = 2;
    run.left = 320;
    run.top = 60;
    ASSERT_TRUE(press_until(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_until(run, "1", MATCH_SCREEN, 250));

    auto activate = [&](unsigned long to) {
        ASSERT_TRUE(activate_window(desktop.display, to));
        for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(50))
            if (same_client(focused_window(desktop.display), to)) return;
        FAIL() << "the window " << to << " did not get the focus";
    };
    AwayFigures figures;
    ASSERT_NO_FATAL_FAILURE(away_and_back(
        run, [&] { activate(other_window); }, [&] { activate(window); }, &figures));
    printf("[ wine     ] clock as the player left %d s, after the return and a key %d s, then %d "
           "s; %.2f %% of a core while away\n",
           figures.left_at, figures.back_at, figures.later, figures.cpu);
    EXPECT_TRUE(press_until(run, "Escape", offered_name_screen(1), 250))
        << "Escape did not end the match after the pause";
    kill_program(&other);
}

// A game folder whose name the system's code page cannot spell (Wine's is 1252): the library's own
// look for allegro.cfg goes through such a name and misses it, so the game reads it itself. Seen
// through the window tip of README.txt: a window on a 1920x1080 desktop (under Wine one of 640x480
// in its frame), not the whole screen. In a copy of the prefix, for the desktop's size, as above.
TEST(WineSettings, TheShippedSettingsHoldInAFolderOutsideTheCodePage) {
    XServer desktop;
    std::string why;
    ASSERT_TRUE(start_x_server(&desktop, &why, "1920x1080x24")) << why;
    const std::string prefix = wine_prefix() + "-settings";
    ASSERT_EQ(run_command({"rm", "-rf", prefix}, "", 60000), 0);
    ASSERT_EQ(run_command({"cp", "-a", wine_prefix(), prefix}, "", 120000), 0);
    std::string copy = fresh_folder("\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0"); // "game" in katakana
    ASSERT_EQ(run_command({"sh", "-c",
                           "cd \"$1\" && cp -r \"$0\"/. . && "
                           "printf '\\n[graphics]\\ngfx_card = DXWN\\n' >>allegro.cfg",
                           game_dir(), copy},
                          "", 10000),
              0);
    Process game;
    ASSERT_TRUE(run_program(&game, std::vector<std::string>{"wine", copy + "/stackswap.exe"},
                            fresh_folder("elsewhere"), desktop.display, {"WINEPREFIX=" + prefix}));
    bool windowed = false;
    std::string seen;
    for (int64_t until = now_ms() + 90000; !windowed && now_ms() < until && !wait_exit(&game, 0);
         pause_ms(LOOK_EVERY_MS)) {
        seen.clear();
        windowed = window_of_size("stackswap", 640, 1300, 480, 1000, &seen, desktop.display);
    }
    EXPECT_TRUE(windowed) << "no window within 90 s; the program's windows:\n"
                          << seen << read_file(game.stderr_path);
    EXPECT_FALSE(window_of_size("stackswap", 1920, 1920, 1080, 1080, nullptr, desktop.display))
        << "the whole screen taken";
    kill_program(&game);
    run_command({"env", "WINEPREFIX=" + prefix, "wineserver", "--kill"}, desktop.display, 20000);
    stop_x_server(&desktop);
    run_command({"rm", "-rf", prefix}, "", 60000);
}

// A French (AZERTY) layout on the X server: the library's Windows driver reads keys by scancode,
// which Wine makes from the X keyboard it finds, so the left well's keys are the keys at the
// places of W, A, S and D on a US keyboard, and the keys labelled W and A are no moves. In a copy
// of the prefix on an X server of its own, whose layout is set before Wine first meets it.
struct WineKeyPlaces : testing::Test {
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(start_x_server(&run.x, &why, "640x480x16")) << why;
        std::string said;
        ASSERT_EQ(run_command({"setxkbmap", "fr"}, run.x.display, 30000, &said), 0) << said;
        ASSERT_EQ(run_command({"rm", "-rf", prefix}, "", 60000), 0);
        ASSERT_EQ(run_command({"cp", "-a", wine_prefix(), prefix}, "", 120000), 0);
    }
    void TearDown() override {
        kill_program(&run.game);
        run_command({"env", "WINEPREFIX=" + prefix, "wineserver", "--kill"}, run.x.display, 20000);
        stop_x_server(&run.x);
        run_command({"rm", "-rf", prefix}, "", 60000);
    }
    // Holds the key at keycode for 250 ms, as the match needs under Wine, through XTEST.
    void hold_keycode(int keycode) {
        ASSERT_NE(keycode, 0);
        EXPECT_TRUE(send_keycode(run.x.display, keycode, true));
        pause_ms(250);
        EXPECT_TRUE(send_keycode(run.x.display, keycode, false));
        pause_ms(100);
    }
    const std::string prefix = wine_prefix() + "-keys";
    GameRun run; // keys to whatever has the focus
};

TEST_F(WineKeyPlaces, TheLeftWellPlaysByPlaceOnAFrenchKeyboard) {
    const std::string &display = run.x.display;
    ASSERT_NE(keycode_typing(display, "w"), keycode_at(display, "AD02")) << "setxkbmap fr not set";
    ASSERT_NO_FATAL_FAILURE(start_to_title(run, "stackswap", 640, 480, {"WINEPREFIX=" + prefix}));
    ASSERT_TRUE(press_until(run, "space", MENU_SCREEN));
    // Return takes the menu's line 2, two players. Not the 2: Wine 8 gives the keys that type é,
    // è, ç and à no key at all on this layout, the 2 among them, shifted or not.
    ASSERT_TRUE(press_until(run, "Return", MATCH_SCREEN));
    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "match starts", {{LEFT_WELL_X, {2, 5}}, {RIGHT_WELL_X, {2, 5}}}));
    // Each place a move; where the move's US letter is on another key (W and A here), that key
    // and the move again must take the cursor a single step further.
    const struct {
        const char *place, *us_letter;
        int cols, rows; // the step
    } moves[] = {
        {"AD02", "w", 0, -1}, {"AC01", "a", -1, 0}, {"AC02", "s", 0, 1}, {"AC03", "d", 1, 0}};
    int col = 2, row = 5;
    for (const auto &move : moves)
        for (bool after_label : {false, true}) {
            int labelled = keycode_typing(display, move.us_letter);
            if (after_label && labelled == keycode_at(display, move.place)) continue;
            if (after_label) {
                ASSERT_NO_FATAL_FAILURE(hold_keycode(labelled));
            }
            ASSERT_NO_FATAL_FAILURE(hold_keycode(keycode_at(display, move.place)));
            col += move.cols;
            row += move.rows;
            std::string name =
                (after_label ? std::string("the key labelled ") + move.us_letter + ", then "
                             : std::string()) +
                move.place;
            ASSERT_NO_FATAL_FAILURE(
                expect_cursors(run, name, {{LEFT_WELL_X, {col, row}}, {RIGHT_WELL_X, {2, 5}}}));
        }
}

} // namespace
