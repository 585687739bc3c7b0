// A Wayland desktop for the whole-program tests: a compositor without a monitor, its Xwayland
// display for the game, keys through the compositor's own input as a player's keyboard sends
// them, and the screen as the compositor shows it. While it runs, the harness's screenshots and
// keys on its X display take that way (tests/harness/routes.h). Each desktop is one Desktop
// below: the script in tests/e2e/desktops that starts it, the helpers that take its keys and
// pictures (the protocol of tests/harness/helper_pipes.py), and how its focus is read.
#pragma once
#include <string>
#include <vector>

#include "harness.h"

// How the compositor is asked who has the keyboard.
enum FocusQuery {
    SWAY_TREE,       // swaymsg's tree: the title of the focused window ("" none)
    X_ACTIVE_WINDOW, // Xwayland's _NET_ACTIVE_WINDOW: the title of the X window it made active
                     // ("" none: no X window, which is also what a Wayland window having it
                     // looks like)
};

// A command that must succeed for a desktop to be tried, and what its failure means.
struct Requirement {
    std::vector<std::string> command;
    std::string missing;
};

struct Desktop {
    std::string name;                  // its script: tests/e2e/desktops/<name>.sh WIDTH HEIGHT
    std::vector<std::string> programs; // on the path, beside Xwayland, xhost and xprop
    std::vector<Requirement> checks;
    std::vector<std::string> keys;     // the helper that takes "down KEY" and "up KEY"
    std::vector<std::string> pictures; // the helper that takes "shot FILE.ppm"; {} the keys' own
    std::vector<std::string> picture_command; // or this, run with the file's path after it
    FocusQuery focus;
};
// sway: keys through its virtual-keyboard protocol (tests/harness/wayland_keys.cpp), the screen
// through grim.
extern const Desktop SWAY;
// GNOME's mutter, in a private D-Bus session with PipeWire: keys through its remote-desktop
// service's virtual keyboard, the screen through its screen cast (tests/harness/mutter_remote.py).
extern const Desktop MUTTER;
// KDE's KWin, in a private D-Bus session: keys through its fake-input protocol (wayland_keys
// again), the screen through its screenshot service (tests/harness/kwin_screen.py).
extern const Desktop KWIN;

// A program of the tests' that takes one-line commands on a named pipe and answers each on
// another.
struct Helper {
    Process process;
    int commands = -1;
    int replies = -1;
};

struct WaylandDesktop {
    const Desktop *kind = nullptr;
    std::string folder;  // the test's folder for it: settings and logs
    std::string runtime; // XDG_RUNTIME_DIR, where the sockets are: a short folder in /tmp
    std::string display; // Xwayland's X display, ":N"
    std::string wayland; // WAYLAND_DISPLAY
    std::string bus;     // its D-Bus session, "" none
    std::string ipc;     // sway's IPC socket, "" none
    std::string area;    // "X Y WIDTH HEIGHT" of two monitors together, for mutter's pictures
    Process server;      // the desktop's script, which becomes the compositor
    Helper keys;
    Helper pictures; // unused when the keys' helper takes the pictures or a command does
};

// Why the desktop cannot be tried here ("" when it can): a program missing, not root.
std::string desktop_unavailable(const Desktop &kind);
// Starts the compositor headless at width x height with Xwayland, and the way in for keys and
// out for pictures; routes the X display's screenshots and keys through them. False, with *why,
// when it did not come up.
bool start_desktop(WaylandDesktop &desktop, const Desktop &kind, int width, int height,
                   std::string *why);
// The same with a second monitor of second_width x second_height at (second_x, second_y), where
// the desktop's script takes one (sway).
bool start_desktop(WaylandDesktop &desktop, const Desktop &kind, int width, int height,
                   int second_width, int second_height, int second_x, int second_y,
                   std::string *why);
// Ends the routes, closes the pipes and removes the runtime folder: after stop_everything(),
// which ends the processes.
void stop_desktop(WaylandDesktop &desktop);

// The environment a Wayland client of the desktop needs, "NAME=value" each.
std::vector<std::string> wayland_environment(const WaylandDesktop &desktop);
// sway's command-line client on the desktop's socket, with arguments after it: its status, its
// output in *out.
int swaymsg(const WaylandDesktop &desktop, const std::vector<std::string> &arguments,
            std::string *out = nullptr);
// The title of the window the compositor gives the keyboard to, as its FocusQuery reads it.
std::string keyboard_holder(const WaylandDesktop &desktop);
// Waits (START_DEADLINE_MS at most) until the window of that title has the keyboard; false when
// it never had.
bool wait_for_keyboard(const WaylandDesktop &desktop, const std::string &title);
