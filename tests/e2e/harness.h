// Whole-program tests: a private X server, the game in a fresh folder, keys sent to its window,
// screenshots, and every wait bounded in time. Everything started here is stopped by
// stop_everything() (game before X server), which the E2e fixture calls after each test.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Paths the build hands in (see tests/e2e/CMakeLists.txt).
std::string build_dir();         // the CMake build folder: programs and blocks.dat
std::string output_dir();        // where screenshots and logs of the tests are kept
std::string close_window_tool(); // the helper that sends WM_DELETE_WINDOW

// A private Xvfb at 640x480x16 on a display number it picked itself.
struct XServer {
    pid_t pid = -1;
    int number = -1;
    std::string display; // ":N"
};

// Starts Xvfb; false (with a reason in *why) when it did not come up within the time limit.
bool start_x_server(XServer *server, std::string *why);
void stop_x_server(XServer *server);

// A program started by run_program.
struct Process {
    pid_t pid = -1;
    std::string folder;      // its working folder
    std::string stdout_path; // its standard output and error, kept beside the folder
    std::string stderr_path;
    int status = -1; // exit status once it ended, 128+signal when killed
    bool ended = false;
};

// Makes a fresh empty folder under the test's output folder; the name says what it is for.
std::string fresh_folder(const std::string &name);
// Copies a file; false when it cannot.
bool copy_file(const std::string &from, const std::string &to);
std::string read_file(const std::string &path);
bool write_file(const std::string &path, const std::string &content);
bool file_exists(const std::string &path);

// Starts program in folder with the environment of this process plus env ("NAME=value"), minus
// DISPLAY when display is empty. Its output goes to files beside the folder. The program gets its
// own process group, so killing it also ends a message box it opened.
bool run_program(Process *process, const std::string &program, const std::string &folder,
                 const std::string &display, const std::vector<std::string> &env = {});
// Waits at most timeout_ms for the program to end; true when it did (process->status set).
bool wait_exit(Process *process, int timeout_ms);
// SIGKILL to the program's process group, then reaps it.
void kill_program(Process *process);
// Resident memory of a running program in kilobytes (VmRSS), -1 when unknown.
long resident_kb(const Process &process);
// Processor time used so far by the program (user + system), in clock ticks of /proc.
long cpu_ticks(const Process &process);

// Runs a short command (argv[0] found on PATH) against display with a time limit; returns its
// exit status, or -1 when it had to be killed. Its standard output goes to *output.
int run_command(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
                std::string *output = nullptr);

// X windows, found with xdotool by class ("allegro" for the game, "xmessage" for its message box).
// Returns the first window id, or 0 when none appeared within timeout_ms.
unsigned long find_window(const std::string &display, const std::string &window_class,
                          int timeout_ms);
// Key names as xdotool knows them: "Return", "Escape", "1", "Control_R", "BackSpace", "a".
void send_key(const std::string &display, unsigned long window, const std::string &key);
void key_down(const std::string &display, unsigned long window, const std::string &key);
void key_up(const std::string &display, unsigned long window, const std::string &key);
// Types text one key at a time, with a pause after each so every press is read on its own.
void type_text(const std::string &display, unsigned long window, const std::string &text);
// The window manager's close: a WM_PROTOCOLS ClientMessage carrying WM_DELETE_WINDOW.
bool send_close(const std::string &display, unsigned long window);
// Width, height and depth of a window (xwininfo); false when it cannot be read.
bool window_geometry(const std::string &display, unsigned long window, int *width, int *height,
                     int *depth);
// The library keeps its class-named window unmapped and shows the picture in another window of
// the same client: the largest window of that client that is shown, or 0.
unsigned long shown_window(const std::string &display, unsigned long window);

// A screenshot of the whole X screen, 8 bits per channel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3
};
struct Rgb {
    int r, g, b;
};
// Saves the screen as <output_dir>/<name>.png and reads it back; false when it failed.
bool screenshot(const std::string &display, const std::string &name, Image *image);
Rgb pixel(const Image &image, int x, int y);
// Number of distinct colours and mean brightness (0..255) of a rectangle.
int distinct_colours(const Image &image, int x, int y, int width, int height);
double mean_brightness(const Image &image, int x, int y, int width, int height);
// Share (0..1) of pixels of the rectangle that differ between two images by more than tolerance
// in some channel.
double changed_share(const Image &a, const Image &b, int x, int y, int width, int height,
                     int tolerance = 8);

// Sleeps ms milliseconds.
void pause_ms(int ms);
// Milliseconds on a monotonic clock.
int64_t now_ms();

// Everything started through this file since the last stop_everything(): programs first (killed
// with SIGKILL, since a game whose X server has gone ignores SIGTERM), then X servers.
void stop_everything();

// Base of every whole-program test: names the output folder after the test and stops whatever
// the test started, however it ended.
struct E2e : testing::Test {
    void TearDown() override { stop_everything(); }
};
// The same, for tests run once for each of the two programs; GetParam() is the program's name.
struct E2eBoth : testing::TestWithParam<std::string> {
    void TearDown() override { stop_everything(); }
    std::string program() const { return build_dir() + "/" + GetParam(); }
};

// A fresh folder for one run of the game, with build/blocks.dat copied in unless told otherwise.
std::string game_folder(const std::string &name, bool with_datafile = true);

// Test names for the two programs: "stackswap" and "stackswap_solid".
std::string program_test_name(const testing::TestParamInfo<std::string> &info);
// Runs the tests of Suite once for each program.
#define FOR_BOTH_PROGRAMS(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Programs, Suite, testing::Values("stackswap", "stackswap-solid"),     \
                             program_test_name)

// Reads a picture file (any format ImageMagick knows) into an Image.
bool load_image(const std::string &path, Image *image);
// What the game should show, drawn from build/blocks.dat by the reference tool: a picture entry
// as loaded at 16 bits, or a text in white on black, centred on centre_x with its top at y (its
// middle when middle is set). font_entry -1 is the library's own font.
bool reference_picture(int entry, Image *image);
bool reference_text(int font_entry, int centre_x, int y, const std::string &text, bool middle,
                    Image *image);
// Share of the reference's non-mask pixels that the screenshot shows within tolerance.
double picture_agreement(const Image &shot, const Image &reference, int tolerance = 12);
// How a text of the reference shows in the screenshot, inside a rectangle: the share of the
// reference's white pixels where the screenshot is near colour, and the share of the
// screenshot's pixels near colour that the reference does not have.
struct TextMatch {
    double found;
    double stray;
};
TextMatch text_match(const Image &shot, const Image &reference, Rgb colour, int x, int y, int width,
                     int height, int tolerance = 24);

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
// One key press to the game, then a pause long enough for the game to act on it and be
// waiting again (screens empty the key buffer before they wait, so a press must not come early).
void press(const GameRun &run, const std::string &key, int settle_ms = 800);
// Holds a key down for held_ms, as a player does: the match reads keys by their state in each
// tick, and a press and release sent together can fall between two looks.
void hold(const GameRun &run, const std::string &key, int held_ms = 150, int settle_ms = 100);
bool shoot(const GameRun &run, const std::string &name, Image *image);
// Entries and sizes of blocks.dat that the tests look at.
constexpr int TITLE_ENTRY = 0;
constexpr int TEXT_FONT_ENTRY = 8;
constexpr int HEADING_FONT_ENTRY = 9;
// The file the game writes on first start: ten rows of "Quorvandel" with 0.
std::string default_scores();
// The lines of a text file, without their line ends; a last line without one counts too.
std::vector<std::string> lines_of(const std::string &text);

// Colours the game draws its texts in.
constexpr Rgb WHITE = {255, 255, 255};
constexpr Rgb HIGHLIGHT = {255, 255, 192};
constexpr Rgb NAME_GREEN = {0, 192, 0};
// Share of the pixels of a text, drawn by the reference tool where the game draws it, that the
// screenshot shows in colour (within a 640x48 band around it); -1 when the tool failed.
double text_shown(const Image &shot, int font_entry, int centre_x, int y, bool middle,
                  const std::string &text, Rgb colour);
// Leaves from the table screen to the end: a key for the table, Escape at the menu, a key for
// the closing title; the program must then end by itself with status 0.
void leave_and_expect_status_0(GameRun *run);

// Runs program once more under gdb in folder and returns the backtrace of its crash ("" when it
// did not crash this time or gdb is missing).
std::string crash_backtrace(const std::string &program, const std::string &folder,
                            const std::string &display);
// True when the backtrace shows the crash inside the library's datafile loader, called by us.
bool crashed_in_datafile_loader(const std::string &backtrace);

// From the title: a one-player match, ended with Escape (held again if the match missed it),
// then the name entry with "Player 1" offered. False when it did not show within 20 s.
bool reach_name_entry(const GameRun &run);
