// The shell's services on Linux and other X11 systems: sending the library's X output, the
// player's settings file, the window's identity, the launcher's folder, POSIX files and signals.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "pads.h"
#include "shell.h"

// The picture drawn by the asset generator and compiled in (null in a build without it).
extern "C" const char *const *const window_icon;
// The library's X port shows this picture in its windows' hints; not declared in its headers.
extern "C" void *allegro_icon;

std::string player_settings_file() {
    // Where the library looks when nothing is beside the program; XDG_CONFIG_HOME it never reads.
    const char *home = getenv("HOME");
    return home && *home ? std::string(home) + "/.allegrorc" : std::string();
}

void set_window_class_and_icon() {
    // Kept by the library and set on its window as allegro_init creates it.
    xwin_set_window_name("stackswap", "StackSwap");
    if (window_icon) allegro_icon = const_cast<char **>(window_icon);
}

void name_full_screen_window() {
    // The full-screen driver shows the picture in an unmanaged window of its own, with neither.
    if (_xwin.display == nullptr || _xwin.fs_window == None) return;
    XLOCK();
    XStoreName(_xwin.display, _xwin.fs_window, _xwin.window_title);
    XClassHint hint = {_xwin.application_name, _xwin.application_class};
    XSetClassHint(_xwin.display, _xwin.fs_window, &hint);
    XUNLOCK();
}

void enter_datafile_folder() {}

const char *datafile_place() { return "the working directory"; }

const char *enter_player_folder() { return nullptr; }

bool file_to_disk(FILE *file) { return fsync(fileno(file)) == 0; }

// rename replaces the target in one step, within one file system.
bool replace_file(const char *from, const char *to) { return rename(from, to) == 0; }

// A pad's device node goes when the pad is pulled out: look where the library's driver opened it
// (its joy_init: [joystick] joystick_device_N, joystick_device for the first, else
// /dev/input/jsN or /dev/jsN). Only its driver is asked about; pads laid out by hand, as the
// unit tests do, are always there.
bool pad_plugged_in(int pad) {
    if (!joystick_driver || joystick_driver->id != JOY_TYPE_LINUX_ANALOGUE) return true;
    char name[32];
    snprintf(name, sizeof name, "joystick_device_%d", pad);
    const char *device = get_config_string("joystick", name, nullptr);
    if (!device && pad == 0) device = get_config_string("joystick", "joystick_device", nullptr);
    if (device) return access(device, F_OK) == 0;
    for (const char *pattern : {"/dev/input/js%d", "/dev/js%d"}) {
        char path[32];
        snprintf(path, sizeof path, pattern, pad);
        if (access(path, F_OK) == 0) return true;
    }
    return false;
}

// Storing to a lock-free atomic is all a signal handler may safely do here.
static_assert(std::atomic<bool>::is_always_lock_free, "close_requested must be signal-safe");
static void end_signal_received(int) { close_requested = true; }

// A log-out, kill or Ctrl+C ends the game as the close button does, so the table is saved.
// The library's start-up catches SIGTERM and SIGINT itself (with SIGQUIT and the fault signals)
// to end the program at once; these replace its two, so they must come after it.
void catch_end_requests() {
    struct sigaction action = {};
    action.sa_handler = end_signal_received;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
