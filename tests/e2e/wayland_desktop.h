// A Wayland desktop for the whole-program tests: a compositor without a monitor, its Xwayland
// display for the game, keys through the compositor's own input as a player's keyboard sends
// them, and the screen as the compositor shows it. While it runs, the harness's screenshots and
// keys on its X display take that way (tests/harness/routes.h).
#pragma once
#include <string>

#include "harness.h"

struct WaylandDesktop {
    std::string folder;  // the test's folder for it: settings, logs, the compositor's sockets
    std::string runtime; // XDG_RUNTIME_DIR, where the Wayland socket is
    std::string wayland; // WAYLAND_DISPLAY
    std::string display; // Xwayland's X display, ":N"
    std::string ipc;     // sway's IPC socket
    Process compositor;  // as the user nobody: sway refuses to run as root
    Process keys;        // the virtual keyboard (tests/harness/wayland_keys.cpp)
    int commands = -1;   // its pipes
    int replies = -1;
};

// Why sway cannot be tried here ("" when it can): not root, no user nobody, a program missing.
std::string sway_unavailable();
// Starts sway headless at width x height with Xwayland, and its virtual keyboard; routes the
// X display's screenshots and keys through them. False, with *why, when it did not come up.
bool start_sway(WaylandDesktop *desktop, int width, int height, std::string *why);
// Ends the routes, closes the pipes and removes the runtime folder: after stop_everything(),
// which ends the processes.
void stop_desktop(WaylandDesktop *desktop);

// The environment a Wayland client of the desktop needs, "NAME=value" each.
std::vector<std::string> wayland_environment(const WaylandDesktop &desktop);
// The title of the window sway gives the keyboard to, "" when none has it.
std::string focused_title(const WaylandDesktop &desktop);
// Whether sway shows a window of that title full screen.
bool shown_full_screen(const WaylandDesktop &desktop, const std::string &title);
// Waits (30 s at most) until the window of that title has the keyboard; false when it never had.
bool wait_for_focus(const WaylandDesktop &desktop, const std::string &title);
