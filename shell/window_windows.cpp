// The window on Windows: it takes the program's own icon and class from the library, its focus
// comes through the library's switch callbacks, and the close button is the only request to end
// the program.
#include <atomic>

#include "focus.h"
#include "screen.h"
#include "shell.h"
#include "system.h"

void set_window_class_and_icon() {}

void label_windows() {}

void hold_end_requests() {}

// Windows sends a windowed program no signals: the close button (and Alt+F4 in full screen)
// comes through the library's callback.
void catch_end_requests() {}

// The library's window thread runs the switch callbacks as the window is activated and
// deactivated (WM_ACTIVATE), one at a time.
static std::atomic<bool> focused{true};

void focus_left_window() { focused = false; }
void focus_came_back() { focused = true; }

bool window_has_focus() { return focused; }

// The library's threads wait on the system's events: nothing to hold back.
void rest_while_away(int ms) { rest(ms); }

// Setting the screen mode sets the library's own pause (SWITCH_PAUSE with its windowed driver,
// which full screen uses too), which stops the timer, the sound and every drawing call while the
// window lacks the focus, and lets the game run on at once when it comes back. The game pauses a
// match itself, as on Linux, and waits for the player; the library runs on in the background. Its
// exclusive full-screen driver, where a player's settings ask for it, keeps no copy of the screen
// and takes no background mode but SWITCH_BACKAMNESIA: the pause's picture for a player who is
// back goes to the screen whole (screen_came_back). Setting a mode drops every callback, the
// screen's among them, so they come after it.
void follow_window_focus() {
    if (set_display_switch_mode(SWITCH_BACKGROUND) != 0)
        set_display_switch_mode(SWITCH_BACKAMNESIA);
    set_display_switch_callback(SWITCH_IN, screen_came_back);
    set_display_switch_callback(SWITCH_OUT, focus_left_window);
    set_display_switch_callback(SWITCH_IN, focus_came_back);
}
