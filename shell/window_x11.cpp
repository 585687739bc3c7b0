// The window under X11: sending the library's X output, the window's identity, its focus, and the
// session's requests to end the program, which POSIX sends as signals.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <X11/Xatom.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "focus.h"
#include "shell.h"
#include "system.h"

// The picture drawn by the asset generator and compiled in (null in a build without it).
extern "C" const char *const *const window_icon;
// The library's X port shows this picture in its windows' hints; not declared in its headers.
extern "C" void *allegro_icon;

void set_window_class_and_icon() {
    // Kept by the library and set on its window as allegro_init creates it.
    xwin_set_window_name("stackswap", "StackSwap");
    if (window_icon) allegro_icon = const_cast<char **>(window_icon);
}

// The XPM picture as _NET_WM_ICON holds it: width, height, then each pixel as 0xAARRGGBB, one a
// long (as Xlib hands 32-bit items). Empty when the picture is not the generator's plain kind:
// "W H COLOURS CHARS", then "CODE c #RRGGBB" or "CODE c None" for each colour, then the rows.
static std::vector<long> icon_argb(const char *const *xpm) {
    int width, height, colours, chars;
    if (sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &chars) != 4 || width <= 0 ||
        height <= 0 || colours <= 0 || chars <= 0 || chars > 4)
        return {};
    std::map<std::string, long> colour_of;
    for (int i = 0; i < colours; i++) {
        const char *line = xpm[1 + i];
        if (strlen(line) < size_t(chars) + 4) return {};
        const char *value = line + chars + 3; // past the code and " c "
        colour_of[std::string(line, chars)] =
            value[0] == '#' ? long(0xff000000ul | strtoul(value + 1, nullptr, 16)) : 0;
    }
    std::vector<long> argb = {width, height};
    for (int y = 0; y < height; y++) {
        const char *row = xpm[1 + colours + y];
        if (strlen(row) < size_t(width) * chars) return {};
        for (int x = 0; x < width; x++) {
            auto found = colour_of.find(std::string(row + x * chars, chars));
            argb.push_back(found == colour_of.end() ? 0 : found->second);
        }
    }
    return argb;
}

void label_windows() {
    if (_xwin.display == nullptr) return;
    XLOCK();
    // Docks and task bars of today (those of Wayland desktops among them) read the icon from
    // _NET_WM_ICON; the library sets only the older pixmap of the window's hints.
    std::vector<long> icon = window_icon ? icon_argb(window_icon) : std::vector<long>();
    if (!icon.empty() && _xwin.wm_window != None)
        XChangeProperty(_xwin.display, _xwin.wm_window,
                        XInternAtom(_xwin.display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(icon.data()),
                        int(icon.size()));
    // The library's own full-screen driver, where the player's settings name it, shows the
    // picture in an unmanaged window of its own, with neither title nor class.
    if (_xwin.fs_window != None) {
        XStoreName(_xwin.display, _xwin.fs_window, _xwin.window_title);
        XClassHint hint = {_xwin.application_name, _xwin.application_class};
        XSetClassHint(_xwin.display, _xwin.fs_window, &hint);
    }
    XUNLOCK();
}

// Storing to a lock-free atomic is all a signal handler may safely do here.
static_assert(std::atomic<bool>::is_always_lock_free, "close_requested must be signal-safe");
static void end_signal_received(int) { close_requested = true; }

static sigset_t end_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    return set;
}

// Until the game's handlers are set, the library's X handler would abort, or exit inside the
// handler, and without any handler the signal kills the game: such a signal waits instead. The
// library's threads start after this, so they inherit the block (they block every signal anyway).
void hold_end_requests() {
    sigset_t set = end_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// A log-out, kill or Ctrl+C ends the game as the close button does, so the table is saved.
// The library's start-up catches SIGTERM and SIGINT itself (with SIGQUIT and the fault signals)
// to end the program at once; these replace its two, so they must come after it. A signal held
// since the start reaches this handler once it is let through.
void catch_end_requests() {
    struct sigaction action = {};
    action.sa_handler = end_signal_received;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t set = end_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The library's X driver runs the switch callbacks on every FocusOut and FocusIn of its windows,
// from its own thread, holding its X lock for the whole batch of events it handles. It takes no
// switch mode but SWITCH_BACKGROUND: it never stops the game by itself.
static std::atomic<bool> focused{true};

void focus_left_window() { focused = false; }
void focus_came_back() { focused = true; }

// Under the lock, so a batch that takes the focus away and gives it back (the window and its
// inner window each get their event) is seen whole, never half-way.
bool window_has_focus() {
    XLOCK();
    bool has = focused;
    XUNLOCK();
    return has;
}

// The library's background thread, which reads the window's events and mixes the sound, wakes
// every millisecond whatever it has to do: most of what the game costs while nobody plays it. Held
// off between looks, it sleeps; let through for a few of its passes at each look, it reads the
// window's events, the focus coming back among them.
constexpr int BACKGROUND_LOOK_MS = 3; // a pass runs at once when let through, the next 10 ms on

void rest_while_away(int ms) {
    if (!_xwin.display || !_unix_bg_man) {
        rest(ms);
        return;
    }
    _unix_bg_man->disable_interrupts();
    rest(ms);
    _unix_bg_man->enable_interrupts();
    rest(BACKGROUND_LOOK_MS);
}

void follow_window_focus() {
    set_display_switch_callback(SWITCH_OUT, focus_left_window);
    set_display_switch_callback(SWITCH_IN, focus_came_back);
}
