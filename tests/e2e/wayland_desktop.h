// A Wayland desktop for the whole-program tests: a compositor without a monitor, its Xwayland
// display for the game, keys through the compositor's own input as a player's keyboard sends
// them, and the screen as the compositor shows it. While it runs, the harness's screenshots and
// keys on its X display take that way (tests/harness/routes.h).
//   sway: the keys through its virtual-keyboard protocol (tests/harness/wayland_keys.cpp), the
//     screen through grim.
//   GNOME's mutter, in a private D-Bus session with PipeWire: the keys through its remote-desktop
//     service's virtual keyboard, the screen through its screen cast
//     (tests/harness/mutter_remote.py).
//   KDE's KWin, in a private D-Bus session: the keys through its fake-input protocol
//     (wayland_keys again), the screen through its screenshot service
//     (tests/harness/kwin_screen.py).
#pragma once
#include <string>
#include <vector>

#include "harness.h"

enum Compositor { SWAY, MUTTER, KWIN };

// A program of the tests' that takes one-line commands on a named pipe and answers each on
// another.
struct Helper {
    Process process;
    int commands = -1;
    int replies = -1;
};

struct WaylandDesktop {
    Compositor compositor = SWAY;
    std::string folder;  // the test's folder for it: settings and logs
    std::string runtime; // XDG_RUNTIME_DIR, where the sockets are: a short folder in /tmp
    std::string wayland; // WAYLAND_DISPLAY
    std::string display; // Xwayland's X display, ":N"
    std::string ipc;     // sway's IPC socket
    std::string bus;     // mutter's or KWin's D-Bus session
    Process server;      // the compositor (sway as the user nobody: it refuses to run as root)
    Helper input;        // the keys, and under mutter the screen
    Helper screen;       // the screen under KWin
};

// Why the compositor cannot be tried here ("" when it can): a program missing, not root.
std::string desktop_unavailable(Compositor compositor);
// Starts the compositor headless at width x height with Xwayland, and the way in for keys and
// out for pictures; routes the X display's screenshots and keys through them. False, with *why,
// when it did not come up.
bool start_desktop(WaylandDesktop *desktop, Compositor compositor, int width, int height,
                   std::string *why);
// Ends the routes, closes the pipes and removes the runtime folder: after stop_everything(),
// which ends the processes.
void stop_desktop(WaylandDesktop *desktop);

// The environment a Wayland client of the desktop needs, "NAME=value" each.
std::vector<std::string> wayland_environment(const WaylandDesktop &desktop);
// Who the compositor gives the keyboard to: under sway the title of that window ("" none);
// under mutter and KWin the title of the X window it made active ("" none: no X window, which is
// also what a Wayland window having it looks like).
std::string keyboard_holder(const WaylandDesktop &desktop);
// Waits (30 s at most) until the window of that title has the keyboard; false when it never had.
bool wait_for_keyboard(const WaylandDesktop &desktop, const std::string &title);
