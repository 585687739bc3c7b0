// Whole-program tests of the game: a game run in its own X server and folder, keys, screenshots
// held against what blocks.dat holds, and the files left behind. Everything started is stopped by
// stop_everything() (game before X server), which the E2e fixtures call after each test. The
// generic layer below (processes, display, images) is shared with the benchmarks.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "harness/display.h"
#include "harness/images.h"
#include "harness/processes.h"
#include "shell/catalogue.h"

// The class the game gives its windows (WM_CLASS "stackswap", "StackSwap"), to find them by.
constexpr const char *GAME_CLASS = "StackSwap";

// Paths the build hands in (see tests/e2e/CMakeLists.txt).
std::string build_dir();  // the CMake build folder: programs and blocks.dat
std::string output_dir(); // where screenshots and logs of the tests are kept
// The running test's own folder: <output_dir>/<Suite>.<Test>, with '/' of parameterised names
// made '_'. Tests that run side by side never share one.
std::string test_folder();

// Makes a fresh empty folder under the test's folder; the name says what it is for.
std::string fresh_folder(const std::string &name);
// A fresh folder for one run of the game, with build/blocks.dat copied in unless told otherwise.
std::string game_folder(const std::string &name, bool with_datafile = true);
// A fresh empty folder, mode 0755, that every user can reach, for a test that runs the game as
// another user: the folders above are in the checkout, which may be private (Debian's /root is
// 0700). Under /tmp, made for this test program and removed when it ends.
std::string reachable_folder(const std::string &name);
// Saves the screen as <test_folder>/<name>.png and reads it back; false when it failed.
bool screenshot(const std::string &display, const std::string &name, Image *image);

// Base of every whole-program test: stops whatever the test started, however it ended.
struct E2e : testing::Test {
    void TearDown() override { stop_everything(); }
};
// The same, for tests run once for each of the two programs; GetParam() is the program's name.
struct E2eBoth : testing::TestWithParam<std::string> {
    void TearDown() override { stop_everything(); }
    std::string program() const { return build_dir() + "/" + GetParam(); }
};

// Test names for the two programs: "stackswap" and "stackswap_solid".
std::string program_test_name(const testing::TestParamInfo<std::string> &info);
// Runs the tests of Suite once for each program.
#define FOR_BOTH_PROGRAMS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Programs, Suite, testing::Values("stackswap", "stackswap-solid"),     \
                             program_test_name)

// What the game should show, drawn from build/blocks.dat by the reference tool: a picture entry
// as loaded at 16 bits, or a text in white on black, centred on centre_x with its top at y (its
// middle when middle is set). font_entry -1 is the library's own font.
bool reference_picture(int entry, Image *image);
bool reference_text(int font_entry, int centre_x, int y, const std::string &text, bool middle,
                    Image *image);

// One run of the game: its own X server, the program in a folder, and its window.
struct GameRun {
    XServer x;
    Process game;
    unsigned long window = 0; // 0: keys go through XTEST to whatever has the focus
    std::string folder;
    int left = 0, top = 0; // where the game's 640x480 picture is on a larger screen
    int scale = 1;         // screen pixels to a game pixel, each way
    // How long a screen that takes a key may take to rest in its wait for it (resting() in
    // processes.h). A program under Wine waits otherwise, so it is never seen to rest.
    int rest_within_ms = 15000;
};
// Waits up to within_ms for the game's window and keeps it in run.window; false, with *why
// said, when the game ends first or the time runs out.
bool wait_for_game_window(GameRun &run, int64_t within_ms, std::string *why);
// Starts an X server and the program in folder, and waits until its window shows the title.
bool start_game_run(GameRun &run, const std::string &program, const std::string &folder,
                    std::string *why, const std::vector<std::string> &env = {});

// Colours the game draws its texts in.
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb HIGHLIGHT = {255, 255, 192};
constexpr Rgb NAME_GREEN = {0, 192, 0};

// A text as the game draws it: font_entry of blocks.dat (-1 the library's own font), centred on
// centre_x with its top at y (its middle when middle is set), in colour.
struct ScreenText {
    int font_entry;
    int centre_x;
    int y;
    bool middle;
    std::string text;
    Rgb colour;
};
// The texts the tests look for, each where the game draws it.
extern const ScreenText MENU_LINES[3]; // "[1] ...", "[2] ...", "[ESC] ...", unhighlighted
extern const ScreenText TABLE_HEADING;
extern const ScreenText NEW_HIGH_SCORE;
ScreenText highlighted(ScreenText text);
ScreenText in_colour(ScreenText text, Rgb colour);
ScreenText name_in_entry(const std::string &name);       // the name being typed
ScreenText table_name(int row, const std::string &name); // row 0 at the top
ScreenText banner(int player, const std::string &text);  // "WIN!", "LOSE", "TIE!"
// Share of the text's pixels, drawn by the reference tool where the game draws it, that the
// screenshot shows in the text's colour (within a 640x48 band around it); -1 when the tool failed.
double text_shown(const Image &shot, const ScreenText &text);
// Whether the match's clock in the shot reads time ("1:59"): that text in full, and nothing else
// in the clock's box.
bool clock_reads(const Image &shot, const std::string &time);

// A screen of the game, known by what it shows: every text listed and none of those absent, the
// picture entry of blocks.dat over the whole screen where one is given, blocks in the left well
// when blocks_in_well; or a window of window_class. The name is what a failure says. A screen
// that takes_a_key waits for one once drawn (the title, the menu, the name entry, the table).
// Written with its fields named, in this order, the rest left as here: {.name = "the title",
// .picture = TITLE_BMP, .takes_a_key = true} (designated initializers, which GCC takes in C++17).
struct Screen {
    std::string name;
    std::vector<ScreenText> texts = {};
    std::vector<ScreenText> absent = {};
    int picture = -1;
    bool blocks_in_well = false;
    std::string window_class = "";
    bool takes_a_key = false;
};
extern const Screen TITLE_SCREEN;         // the title picture (its sparks aside)
extern const Screen MENU_SCREEN;          // the exit line, which starts unhighlighted
extern const Screen MATCH_SCREEN;         // blocks in the left well, the menu gone; results too
extern const Screen TABLE_SCREEN;         // "HIGH SCORES"
extern const Screen CLOSING_TITLE_SCREEN; // the title picture again, on the way out
extern const Screen MESSAGE_BOX_SCREEN;   // the library's message box
Screen offered_name_screen(int player);   // "Player N" offered in the name entry
Screen name_entry_screen(const std::string &name); // the name entry showing name, maybe ""
Screen results_screen(const std::string &left, const std::string &right); // two players' banners

// How long a screen may take to come: on a machine busy with other work a screen comes seconds
// late, and a failure here should mean that it never came.
constexpr int SCREEN_DEADLINE_MS = 30000;
// How long a game may take to end once it has been asked to (a key, a signal, the close
// button): it saves the table, and a busy disk and processor slowed exits to 8 s.
constexpr int EXIT_DEADLINE_MS = 30000;
// How long a program the tests start beside the game (a desktop, a terminal, a helper) may take
// to be ready, or a helper to answer: they start slowly under load too.
constexpr int START_DEADLINE_MS = 30000;
// Draws the references the screen is known by, ahead of the wait for a screen that shows only
// briefly (the results): every wait draws them first, and the tool is slow under load.
testing::AssertionResult prepare(const Screen &screen);
// Whether the screenshot shows the screen (window screens: whether such a window is on display).
bool shows(const std::string &display, const Image &shot, const Screen &screen);
// Waits until the screen shows on display; *shot, when given, gets the screenshot that showed it.
// The failure names the screen.
testing::AssertionResult wait_for(const std::string &display, const Screen &screen,
                                  Image *shot = nullptr, int timeout_ms = SCREEN_DEADLINE_MS);
// The same for a game run, which fails at once when the game has ended. Once the screen shows it
// also waits (briefly) until the game rests in its wait for a key: a screen empties the key
// buffer right after it shows, and a key sent before that would be lost.
testing::AssertionResult wait_for(GameRun &run, const Screen &screen, Image *shot = nullptr,
                                  int timeout_ms = SCREEN_DEADLINE_MS);
// The same for whichever of several screens shows first; *which gets its index.
testing::AssertionResult wait_for_one_of(GameRun &run, const std::vector<Screen> &screens,
                                         size_t *which, Image *shot = nullptr,
                                         int timeout_ms = SCREEN_DEADLINE_MS);
// One key press to the game, then the screen it leads to.
testing::AssertionResult press_for(GameRun &run, const std::string &key, const Screen &next,
                                   Image *shot = nullptr, int timeout_ms = SCREEN_DEADLINE_MS);

// An Xorg configuration on the dummy driver with one 24-bit screen: video_ram KiB of video
// memory, the modelines (each "\"NAME\"" and its timings), their modes offered in that order, and
// a virtual screen of virtual_size ("WIDTH HEIGHT"). It adds no input devices of its own, so the
// keyboard is the server's core one, which setxkbmap and XTEST reach.
std::string dummy_xorg_config(int video_ram, const std::vector<std::string> &modelines,
                              const std::string &virtual_size);
// Starts Xorg on x with the configuration config, its file and its log in the running test's
// folder (as root only); a fatal failure when it does not start: call it in
// ASSERT_NO_FATAL_FAILURE.
void start_dummy_xorg(XServer *x, const std::string &config);

// Starts openbox on display with env, and waits until it runs: until then it takes in a window
// that maps without giving it the focus, even once it has named itself on the root window.
testing::AssertionResult start_window_manager(Process *wm, const std::string &display,
                                              const std::vector<std::string> &env);
// Waits until the window manager has taken window in: the state it keeps for the windows it
// manages (WM_STATE) says Normal.
testing::AssertionResult wait_until_managed(const std::string &display, unsigned long window);

// The common start of a session: program in a fresh folder "run" with blocks.dat, its title
// left for the menu, which shows. A fatal failure when it does not start: call it in
// ASSERT_NO_FATAL_FAILURE.
void start_at_menu(GameRun &run, const std::string &program);
// One key press to the game. Screens empty the key buffer before they wait, so a press must come
// once the screen that reads it shows (wait_for) or lead to the next (press_for).
void press(const GameRun &run, const std::string &key);
// Holds a key down for held_ms, as a player does: the match reads keys by their state in each
// tick, and a press and release sent together can fall between two looks.
void hold(const GameRun &run, const std::string &key, int held_ms = 150, int settle_ms = 100);

// The wells on the screen, as (x, y) of their top-left corner; 192x384 each.
constexpr int LEFT_WELL_X = 64, RIGHT_WELL_X = 384, WELL_Y = 48;
double well_brightness(const Image &image, int well_x);
// Where a well shows its cursor: the column and row of its left cell, and the share of the cursor
// picture's pixels that the shot agreed with there.
struct Cursor {
    int col = -1, row = -1;
    double agreement = 0;
};
std::ostream &operator<<(std::ostream &out, const Cursor &cursor);
// The best fit in the shot of either of the cursor's pictures (drawn once, from blocks.dat) over
// every column, row and pixel of rise of the well at well_x, on a 640x480 screen.
Cursor find_cursor(const Image &shot, int well_x);
// Waits until each listed well (its x, then column and row) shows its cursor there: the game
// takes its ticks in its own time. A fatal failure, saying where each cursor was last seen, when
// they are not all in place within the deadline: call it in ASSERT_NO_FATAL_FAILURE.
void expect_cursors(const GameRun &run, const std::string &name,
                    const std::vector<std::pair<int, std::pair<int, int>>> &wells);
// Ends a match that shows with Escape, held again while the left well stays lit (a game that
// falls behind catches up on its ticks in one go and may miss a short hold); false when it
// did not end. At the results a held Escape only fills the key buffer that the next screen
// empties.
// *results gets the shot that showed the results, and *lit_until when the last shot that showed
// the well lit began. leave, when given, is what ends the match in place of Escape.
bool leave_match(GameRun &run, Image *results = nullptr, int64_t *lit_until = nullptr,
                 const std::function<void()> &leave = nullptr);
// After a match's results: each player's offered name taken with Return once its entry shows (a
// fresh table takes every score), then the table. A fatal failure, naming the screen, when one
// did not come: call it in ASSERT_NO_FATAL_FAILURE.
void take_offered_names(GameRun &run, int players);
// In the name entry offering offered: deletes it and types name, each key once the entry shows
// what the last one did, so a failure names the key that went astray. A fatal failure when it
// did not: call it in ASSERT_NO_FATAL_FAILURE.
void type_name(GameRun &run, const std::string &offered, const std::string &name);

// The file the game writes on first start: ten rows of "Quorvandel" with 0.
std::string default_scores();
// One row of the saved table, as its two lines.
struct TableRow {
    std::string name;
    std::string score;
};
// The table saved in folder/scores. A fatal failure unless the file holds exactly ten rows:
// call it in ASSERT_NO_FATAL_FAILURE.
void read_saved_table(const std::string &folder, std::vector<TableRow> *rows);
// The table saved in folder/scores begins with names, top first; a fatal failure when it cannot be
// read.
void expect_top_names(const std::string &folder, const std::vector<std::string> &names);

// The picture in a screenshot of a screen larger than 640x480, at (left, top) with scale x scale
// screen pixels to a pixel of the game: each block's top-left pixel, the blocks of more than one
// colour counted and, when count_outside is set, the lit pixels outside the picture.
struct ScaledPicture {
    Image picture; // 640x480
    int mixed_blocks = 0;
    long lit_outside = 0;
};
ScaledPicture shrink_picture(const Image &shot, int scale, int left, int top, bool count_outside);

// Leaves from the table screen to the end: a key for the table, Escape at the menu, a key for
// the closing title, each once its screen shows; the program must then end by itself with
// status 0 (within 30 s: it saves the table, and a busy machine slows that).
void leave_and_expect_status_0(GameRun &run);
// Ends the game as the system asks a program to end (SIGTERM), and waits for its status 0; a
// fatal failure when it does not end.
void end_by_sigterm(GameRun &run);
// The name of a test whose parameter is a case with a name and whether the game runs full screen:
// the case's name, then "FullScreen" or "Window".
template <typename Case>
std::string case_and_screen_name(const testing::TestParamInfo<std::tuple<Case, bool>> &info) {
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) ? "FullScreen" : "Window");
}

// The game gives up: its message box shows on display, is dismissed, and the program ends with
// status 1. With no display (empty) there is no box to dismiss.
void expect_message_then_status_1(const std::string &display, Process *game);
void expect_message_then_status_1(GameRun &run);

// From the title: a one-player match, ended with Escape, then the name entry with "Player 1"
// offered. A fatal failure, naming the screen, when one did not come: call it in
// ASSERT_NO_FATAL_FAILURE.
void reach_name_entry(GameRun &run);

// A rectangle of the screen.
struct Area {
    int x, y, width, height;
};
// The smallest rectangle holding every pixel of the shot that is not black; all 0 when none is.
Area lit_area(const Image &shot);
// How many pixels of the area are not black.
long lit_pixels(const Image &shot, const Area &area);
bool area_inside(const Area &inner, const Area &outer);
// How soon after a change of the screen's size the picture is to be whole and centred on it.
constexpr int FOLLOW_DEADLINE_MS = 1000;
// Waits (SCREEN_DEADLINE_MS at most) until the screen of display is width x height and shows the
// picture whole (4:3, nothing cut) in its middle, and saves that screenshot as
// <test_folder>/<name>.png; *shot gets it and *taken how long after the call it came.
testing::AssertionResult wait_for_centred_picture(const std::string &display, int width, int height,
                                                  const std::string &name, Image *shot,
                                                  int64_t *taken);
