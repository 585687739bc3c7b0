// A small harness for the sound test: a private X server, programs started in their own
// process groups, xdotool for the keys, and a time limit on every wait.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// Starts Xvfb at 640x480x16 on a display number the server picks itself (-displayfd), so that
// parallel runs never collide. Returns its pid and sets *display (":N"); -1 on failure.
pid_t start_x_server(std::string *display, int timeout_ms);

// Starts argv[0] (a path) in folder, with the environment of this process plus env
// ("NAME=value"), output appended to log. The program leads a process group of its own.
pid_t start_program(const std::vector<std::string> &argv, const std::string &folder,
                    const std::vector<std::string> &env, const std::string &log);

// Waits at most timeout_ms for pid to end; true when it did, with its exit status in *status
// (128 + signal when a signal ended it).
bool wait_for_exit(pid_t pid, int timeout_ms, int *status);

// SIGTERM to the process group, then SIGKILL when it has not ended within a second; reaps it.
void stop_program(pid_t pid);

// Runs a short command (found on PATH) with DISPLAY set, killing it after timeout_ms. Returns
// its exit status (-1 when it had to be killed); its standard output goes to *output.
int run_tool(const std::vector<std::string> &argv, const std::string &display, int timeout_ms,
             std::string *output = nullptr);

// The first window of the given class, or 0 when none appeared within timeout_ms.
unsigned long wait_for_window(const std::string &display, const char *window_class,
                              int timeout_ms);

// Gives the window the keyboard focus and presses and releases a key (xdotool's key names).
void press_key(const std::string &display, unsigned long window, const std::string &key);

// Seconds since the first call.
double elapsed_seconds();

std::string read_text(const std::string &path);
bool write_text(const std::string &path, const std::string &text);
bool copy_file(const std::string &from, const std::string &to);
