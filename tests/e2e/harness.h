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
std::string build_dir();        // the CMake build folder: programs and blocks.dat
std::string output_dir();       // where screenshots and logs of the tests are kept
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
    int status = -1;         // exit status once it ended, 128+signal when killed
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
    INSTANTIATE_TEST_SUITE_P(Programs, Suite, testing::Values("stackswap", "stackswap-solid"),   \
                             program_test_name)
