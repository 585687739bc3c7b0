// Whole-program tests of the game: a game run in its own X server and folder, keys, screenshots
// held against what blocks.dat holds, and the files left behind. Everything started is stopped by
// stop_everything() (game before X server), which the E2e fixtures call after each test. The
// generic layer below (processes, display, images) is shared with the benchmarks.
#pragma once
#include <string>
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
    unsigned long window = 0;
    std::string folder;
};
// Starts an X server and the program in folder, and waits until its window shows something.
bool start_game_run(GameRun *run, const std::string &program, const std::string &folder,
                    std::string *why, const std::vector<std::string> &env = {});
// Waits until the menu shows: beside other tests it can come seconds after its key, and a key
// sent before it is flushed with the last screen's keys.
bool wait_for_menu(const GameRun &run, int timeout_ms = 15000);
// The common start of a session: program in a fresh folder "run" with blocks.dat, its title
// left for the menu, which shows. A fatal failure when it does not start: call it in
// ASSERT_NO_FATAL_FAILURE.
void start_at_menu(GameRun *run, const std::string &program);
// One key press to the game, then a pause long enough for the game to act on it and be
// waiting again (screens empty the key buffer before they wait, so a press must not come early).
void press(const GameRun &run, const std::string &key, int settle_ms = 800);
// Holds a key down for held_ms, as a player does: the match reads keys by their state in each
// tick, and a press and release sent together can fall between two looks.
void hold(const GameRun &run, const std::string &key, int held_ms = 150, int settle_ms = 100);
bool shoot(const GameRun &run, const std::string &name, Image *image);

// Entries of blocks.dat that the tests look at, under the names the tests first used.
constexpr int TITLE_ENTRY = TITLE_BMP;
constexpr int TEXT_FONT_ENTRY = TEXT_FONT;
constexpr int HEADING_FONT_ENTRY = HEADING_FONT;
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

// Colours the game draws its texts in.
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb HIGHLIGHT = {255, 255, 192};
constexpr Rgb NAME_GREEN = {0, 192, 0};
// Share of the pixels of a text, drawn by the reference tool where the game draws it, that the
// screenshot shows in colour (within a 640x48 band around it); -1 when the tool failed.
double text_shown(const Image &shot, int font_entry, int centre_x, int y, bool middle,
                  const std::string &text, Rgb colour);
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
// the closing title; the program must then end by itself with status 0.
void leave_and_expect_status_0(GameRun *run);

// The game gives up: its message box shows, is dismissed, and the program ends with status 1.
void expect_message_then_status_1(GameRun *run);

// From the title: a one-player match, ended with Escape (held again if the match missed it),
// then the name entry with "Player 1" offered. False when it did not show within 20 s.
bool reach_name_entry(const GameRun &run);
