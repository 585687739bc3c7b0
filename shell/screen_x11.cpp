// The screen under X11: the monitor the game opens on; full screen as a window the window manager
// keeps over that monitor, whose picture follows whatever size the window is given; the window on
// that monitor's share of the work area; and the library's X driver told once about lines written
// straight into its picture, then sent on its way.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen.h"
#include "shell.h"

// The library's X port: its update of a rectangle of the screen, the flag its own drawing sets
// to hold back the update of each line written, and its own handling of the window's events,
// which its background thread runs every 10 ms unless _xwin_input_handler names another; not
// declared in its headers.
extern "C" void _xwin_update_screen(int x, int y, int w, int h);
extern "C" int _xwin_in_gfx_call;
extern "C" void _xwin_private_handle_input(void);

// Room a window manager's title bar and frame take, and a panel where no work area is known.
constexpr int TITLE_BAR_ROOM = 32; // pixels
constexpr int PANEL_ROOM = 48;     // pixels
// Full screen's picture can grow to at least this, the largest monitor most players have, when
// the desktop moves the game to a larger monitor than the one it started on.
constexpr int ROOM_WIDTH = 3840;  // pixels
constexpr int ROOM_HEIGHT = 2160; // pixels
// How long after a change of the window's full-screen state the game judges who made it: the
// focus that leaves with it comes in the same moment.
constexpr int STATE_SETTLE_MS = 150;
// How often the game looks at its window's size itself, should the event of a change have slipped
// past (the library's thread takes events the moment they come).
constexpr int SIZE_LOOK_MS = 250;

// A rectangle of the X screen.
struct Area {
    int x, y, width, height;
};

// An X size goes up to 65535 a side, whose square an int cannot hold.
static int64_t pixels_of(const Area &a) { return int64_t(a.width) * a.height; }

static Area intersection(const Area &a, const Area &b) {
    int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    int right = std::min(a.x + a.width, b.x + b.width);
    int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

static Atom atom(const char *name) { return XInternAtom(_xwin.display, name, False); }

static Window root_window() { return DefaultRootWindow(_xwin.display); }

// The whole X screen as it is now; Xlib's own figures stay those of the start.
static Area whole_screen() {
    Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (!XGetGeometry(_xwin.display, root_window(), &root, &x, &y, &width, &height, &border,
                      &depth))
        return {0, 0, DisplayWidth(_xwin.display, _xwin.screen),
                DisplayHeight(_xwin.display, _xwin.screen)};
    return {0, 0, int(width), int(height)};
}

// The monitors the X server knows: RandR's (1.5), else Xinerama's; empty when it knows neither.
// *primary gets the index of the primary one, -1 when none is; *wayland, when given, whether they
// are a Wayland compositor's outputs, which Xwayland names XWAYLAND0, XWAYLAND1...
static std::vector<Area> monitors(int *primary, bool *wayland = nullptr) {
    std::vector<Area> found;
    *primary = -1;
    if (wayland) *wayland = false;
    Display *display = _xwin.display;
    int event_base, error_base, major = 0, minor = 0;
    if (XRRQueryExtension(display, &event_base, &error_base) &&
        XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5))) {
        int count = 0;
        XRRMonitorInfo *list = XRRGetMonitors(display, root_window(), True, &count);
        for (int i = 0; i < count; i++) {
            found.push_back({list[i].x, list[i].y, list[i].width, list[i].height});
            if (list[i].primary) *primary = i;
            char *name = wayland ? XGetAtomName(display, list[i].name) : nullptr;
            if (name && strncmp(name, "XWAYLAND", 8) == 0) *wayland = true;
            if (name) XFree(name);
        }
        if (list) XRRFreeMonitors(list);
    }
    if (found.empty() && XineramaQueryExtension(display, &event_base, &error_base) &&
        XineramaIsActive(display)) {
        int count = 0;
        XineramaScreenInfo *list = XineramaQueryScreens(display, &count);
        for (int i = 0; i < count; i++)
            found.push_back({list[i].x_org, list[i].y_org, list[i].width, list[i].height});
        if (list) XFree(list);
    }
    return found;
}

// The monitor the game is on, and the largest of all, both chosen at the first look.
static Area game_monitor, largest_monitor;
static bool monitor_chosen = false;
static bool on_wayland = false; // the monitors are a Wayland compositor's, which places windows

// The monitor under the pointer, else the primary one, else the first; the whole screen where
// the server knows no monitors. Under Xwayland, the smallest.
static void choose_monitor() {
    if (monitor_chosen) return;
    monitor_chosen = true;
    XLOCK();
    int primary;
    bool wayland;
    std::vector<Area> all = monitors(&primary, &wayland);
    game_monitor = largest_monitor = whole_screen();
    if (!all.empty()) {
        game_monitor = all[primary >= 0 ? primary : 0];
        Window root, child;
        int x, y, window_x, window_y;
        unsigned buttons;
        on_wayland = wayland;
        if (wayland) {
            // A Wayland compositor tells its X server neither where the pointer is nor where it
            // will put the window: the smallest monitor, so that a window fits whichever it is.
            for (const Area &monitor : all)
                if (pixels_of(monitor) < pixels_of(game_monitor)) game_monitor = monitor;
        } else if (XQueryPointer(_xwin.display, root_window(), &root, &child, &x, &y, &window_x,
                                 &window_y, &buttons))
            for (const Area &monitor : all)
                if (intersection(monitor, {x, y, 1, 1}).width > 0) {
                    game_monitor = monitor;
                    break;
                }
        largest_monitor = game_monitor;
        for (const Area &monitor : all) {
            largest_monitor.width = std::max(largest_monitor.width, monitor.width);
            largest_monitor.height = std::max(largest_monitor.height, monitor.height);
        }
    }
    XUNLOCK();
}

bool monitor_size(int *width, int *height) {
    if (!_xwin.display) return get_desktop_resolution(width, height) == 0;
    choose_monitor();
    *width = game_monitor.width;
    *height = game_monitor.height;
    return true;
}

// The first desktop's work area from _NET_WORKAREA (x, y, width, height), the screen less the
// window manager's panels; false when no window manager sets it.
static bool work_area(Area *area) {
    Atom name = XInternAtom(_xwin.display, "_NET_WORKAREA", True);
    if (name == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool found = XGetWindowProperty(_xwin.display, root_window(), name, 0, 4, False, XA_CARDINAL,
                                    &type, &format, &count, &after, &data) == Success &&
                 type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        const long *value = reinterpret_cast<const long *>(data); // Xlib hands 32-bit items as long
        *area = {int(value[0]), int(value[1]), int(value[2]), int(value[3])};
    }
    if (data) XFree(data);
    return found;
}

// The game's monitor's share of the work area; the monitor less a panel where none is known.
static Area monitors_work_area() {
    choose_monitor();
    XLOCK();
    Area work;
    bool known = work_area(&work);
    XUNLOCK();
    if (known) {
        Area share = intersection(work, game_monitor);
        if (share.width > 0 && share.height > 0) return share;
    }
    return {game_monitor.x, game_monitor.y, game_monitor.width, game_monitor.height - PANEL_ROOM};
}

// The atoms of a property of window, as Xlib hands them (as long); empty when it has none.
static std::vector<Atom> atoms_of(Window window, Atom property) {
    std::vector<Atom> found;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(_xwin.display, window, property, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom *list = reinterpret_cast<const Atom *>(data);
        found.assign(list, list + count);
    }
    if (data) XFree(data);
    return found;
}

// Whether a window manager runs: one that names itself on the root window, as EWMH asks.
static bool window_manager_runs() {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool found =
        XGetWindowProperty(_xwin.display, root_window(), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

// A request to the window manager about the game's window, as EWMH has clients send them.
static void ask_window_manager(const char *what, long a, long b, long c, long d, long e) {
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = _xwin.wm_window;
    request.xclient.message_type = atom(what);
    request.xclient.format = 32;
    long data[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; i++)
        request.xclient.data.l[i] = data[i];
    XSendEvent(_xwin.display, root_window(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
}

// The X server's time now: the time of a change to a property of a window of our own, which
// nobody else reads. The library's thread takes the events of its windows, not of this one.
static Time server_time() {
    XSetWindowAttributes attributes = {};
    attributes.event_mask = PropertyChangeMask;
    Window clock = XCreateWindow(_xwin.display, root_window(), 0, 0, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
    Atom name = atom("WM_NAME");
    XChangeProperty(_xwin.display, clock, name, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(_xwin.display, clock, PropertyChangeMask, &event);
    XDestroyWindow(_xwin.display, clock);
    return event.xproperty.time;
}

// The time of the click or key that started the game, where the desktop's start-up notification
// gave one ("..._TIME<time>" in DESKTOP_STARTUP_ID); 0 otherwise.
static Time launch_time() {
    const char *id = getenv("DESKTOP_STARTUP_ID");
    const char *at = id ? strstr(id, "_TIME") : nullptr;
    return at ? strtoul(at + 5, nullptr, 10) : 0;
}

static int64_t clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What the window's events said, noted by the library's thread as it reads them and taken up by
// the game's own thread before it sends a frame.
static std::atomic<uint32_t> given_size{0};      // width << 16 | height; 0 when nothing new
static std::atomic<bool> screen_changed{false};  // RandR: the screen or its monitors changed
static std::atomic<bool> focused{false};         // X's focus is in the window
static std::atomic<int64_t> focus_moved_at{0};   // X's focus or the active window moved then
static std::atomic<bool> active_changed{false};  // the root's _NET_ACTIVE_WINDOW changed
static std::atomic<int64_t> input_at{0};         // a key or button reached the window then
static std::atomic<int64_t> state_changed_at{0}; // _NET_WM_STATE changed then; 0 when judged
static int randr_event_base = -1;
static Atom net_wm_state = None, net_active_window = None;

static void note_focus(bool in) {
    if (focused.exchange(in) != in) focus_moved_at = clock_ms();
}

// Looks at each event as the library's thread reads it, and leaves it in the queue for the
// library: Xlib calls this with the display locked, so it only notes.
static Bool note_event(Display *, XEvent *event, XPointer) {
    Window window = _xwin.wm_window;
    switch (event->type) {
    case ConfigureNotify:
        if (event->xconfigure.window == window)
            given_size = uint32_t(event->xconfigure.width) << 16 |
                         (uint32_t(event->xconfigure.height) & 0xffff);
        break;
    case PropertyNotify:
        if (event->xproperty.window == window && event->xproperty.atom == net_wm_state)
            state_changed_at = clock_ms();
        if (event->xproperty.atom == net_active_window) {
            active_changed = true;
            focus_moved_at = clock_ms();
        }
        break;
    case KeyPress:
    case ButtonPress: input_at = clock_ms(); break;
    case FocusIn:
        if (event->xfocus.window == window && event->xfocus.detail != NotifyPointer)
            note_focus(true);
        break;
    case FocusOut:
        // A grab (a window manager's switcher) takes the keyboard for a moment only; the focus
        // moving to the picture's own window inside stays the game's.
        if (event->xfocus.window == window && event->xfocus.mode != NotifyGrab &&
            event->xfocus.detail != NotifyInferior && event->xfocus.detail != NotifyPointer)
            note_focus(false);
        break;
    default:
        if (randr_event_base >= 0 && event->type == randr_event_base + RRScreenChangeNotify)
            screen_changed = true;
    }
    return False;
}

// The library's handling begins with an XSync, which reads what the server sent meanwhile, and
// then takes every event queued: this reads it all first, so that little comes in between unseen.
static void handle_window_events() {
    XSync(_xwin.display, False);
    XEvent unused;
    XCheckIfEvent(_xwin.display, &unused, note_event, nullptr);
    _xwin_private_handle_input();
}

// The game's own thread's side of full screen; its thread alone reads and writes these.
static bool following = false;           // the picture follows the window's size
static Area room;                        // the library's screen: the most of it a window shows
static bool full_screen_wanted = true;   // the player has not taken full screen away
static bool full_screen_dropped = false; // the desktop took it away as the focus left
static int64_t dropped_at = 0;           // when that came
// Where the window manager names the window it gives the keyboard to (_NET_ACTIVE_WINDOW), the
// game has the focus when that is its window: sway's X focus comes back to the game at once
// when a Wayland window takes the keyboard. Elsewhere X's focus says.
static bool active_named = false;
static bool active = false;                     // the window manager names the game's window
static int fitted_width = 0, fitted_height = 0; // the size the picture was placed for
static int64_t size_looked_at = 0;

// Where no window manager keeps the window over its monitor, a change of the screen's monitors
// leaves it as it was: it covers again the monitor it overlaps most, else the first.
static void cover_monitor_again() {
    int primary;
    std::vector<Area> all = monitors(&primary);
    if (all.empty()) all.push_back(whole_screen());
    Area best = all[primary >= 0 ? primary : 0];
    int64_t most = 0;
    for (const Area &monitor : all) {
        Area common = intersection(monitor, game_monitor);
        if (pixels_of(common) > most) {
            most = pixels_of(common);
            best = monitor;
        }
    }
    game_monitor = best;
    XMoveResizeWindow(_xwin.display, _xwin.wm_window, best.x, best.y, unsigned(best.width),
                      unsigned(best.height));
}

// The window the window manager says has the keyboard; None when it names none.
static Window active_window() {
    Window found = None;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(_xwin.display, root_window(), net_active_window, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        found = Window(*reinterpret_cast<const long *>(data));
    if (data) XFree(data);
    return found;
}

// Whether the window manager keeps the window full screen now.
static bool full_screen_now() {
    std::vector<Atom> state = atoms_of(_xwin.wm_window, net_wm_state);
    return std::find(state.begin(), state.end(), atom("_NET_WM_STATE_FULLSCREEN")) != state.end();
}

// Follows what the desktop did to the window since the last frame: a new size places the picture
// again; full screen that a desktop dropped as the focus left (sway does) is asked for again when
// the game has the keyboard back, while full screen that the player took away with the desktop's
// own key, the game keeping the focus, stays away.
static void follow_the_desktop() {
    if (!following) return;
    XLOCK();
    if (screen_changed.exchange(false) && !window_manager_runs()) cover_monitor_again();
    if (active_named && active_changed.exchange(false)) {
        active = active_window() == _xwin.wm_window;
    }
    bool has_focus = active_named ? active : focused.load();
    int64_t moved = focus_moved_at;
    int64_t changed = state_changed_at;
    if (changed && clock_ms() - changed >= STATE_SETTLE_MS &&
        state_changed_at.compare_exchange_strong(changed, 0)) {
        if (full_screen_now()) {
            full_screen_wanted = true;
            full_screen_dropped = false;
        } else if (full_screen_wanted) {
            // Dropped with the focus: gone, or moving in the same moment.
            if (!has_focus || std::abs(moved - changed) <= STATE_SETTLE_MS) {
                full_screen_dropped = true;
                dropped_at = changed;
            } else {
                full_screen_wanted = false;
            }
        }
    }
    // Back: the focus came since, or a key or click, which reach only the window that has the
    // keyboard. sway tells X nothing when the game gets the keyboard back: its X focus came back
    // to the game the moment it dropped full screen, while the keys went to the other window.
    if (full_screen_dropped && ((has_focus && moved > dropped_at) || input_at > dropped_at)) {
        full_screen_dropped = false;
        ask_window_manager("_NET_WM_STATE", 1, long(atom("_NET_WM_STATE_FULLSCREEN")), 0, 1, 0);
    }
    if (clock_ms() - size_looked_at >= SIZE_LOOK_MS) {
        size_looked_at = clock_ms();
        XWindowAttributes attributes;
        if (XGetWindowAttributes(_xwin.display, _xwin.wm_window, &attributes) &&
            (attributes.width != fitted_width || attributes.height != fitted_height))
            given_size = uint32_t(attributes.width) << 16 | (uint32_t(attributes.height) & 0xffff);
    }
    uint32_t size = given_size.exchange(0);
    int width = std::min(int(size >> 16), room.width);
    int height = std::min(int(size & 0xffff), room.height);
    if (size) {
        fitted_width = int(size >> 16);
        fitted_height = int(size & 0xffff);
        // The picture's window inside the managed one takes its size too.
        XResizeWindow(_xwin.display, _xwin.window, unsigned(width), unsigned(height));
        _xwin.window_width = width;
        _xwin.window_height = height;
    }
    XUNLOCK();
    if (size) {
        // Clearing the screen then clears what shows, not the whole room.
        set_clip_rect(screen, 0, 0, width - 1, height - 1);
        fit_frame(width, height);
    }
}

// Full screen is the library's windowed driver at the monitor's size, its window asking the
// window manager to keep it over everything (_NET_WM_STATE_FULLSCREEN) on that monitor. The
// library's own full-screen driver bypasses the window manager (override-redirect), covers the
// whole X screen, every monitor at once, and grabs the keyboard in X, which a Wayland compositor
// running X programs does not honour: the keys go to the window behind. Without a window
// manager the window simply covers the monitor. The mode stays as it is and the library's blank
// cursor hides the pointer over the window.
//
// The library fixes its screen's size when the mode is set, and its window's too (the same least
// and most size), while a desktop gives the window what it likes: another monitor, a new mode,
// sway's output. So the library's screen is made as large as the largest monitor, at least
// ROOM_WIDTH x ROOM_HEIGHT, and the managed window may now take any size from 640x480 up: the
// picture's window inside it takes the same size, the top-left part of the library's screen
// shows there, and the picture is placed again in it. Where the picture is the screen itself
// (640x480 at 15 or 16 bits) there is nothing to place, and the window keeps its size.
bool open_full_screen(int width, int height) {
    if (!_xwin.display || _xwin.wm_window == None)
        return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
    Window window = _xwin.wm_window;
    Time launched = launch_time();
    choose_monitor();
    XLOCK();
    // Read as the window maps, so it never shows framed first.
    Atom state = atom("_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(_xwin.display, window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&state), 1);
    if (const char *id = getenv("DESKTOP_STARTUP_ID"))
        XChangeProperty(_xwin.display, window, atom("_NET_STARTUP_ID"), atom("UTF8_STRING"), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(id),
                        int(strlen(id)));
    if (launched) {
        long user_time = long(launched);
        XChangeProperty(_xwin.display, window, atom("_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&user_time), 1);
    }
    // On the monitor before it maps: the window manager keeps it over the monitor it is on.
    XMoveWindow(_xwin.display, window, game_monitor.x, game_monitor.y);
    XUNLOCK();

    int depth = get_color_depth();
    bool fixed = width == SCREEN_WIDTH && height == SCREEN_HEIGHT && (depth == 15 || depth == 16);
    room = {0, 0, width, height};
    if (!fixed)
        room = {0, 0, std::max({width, largest_monitor.width, ROOM_WIDTH}),
                std::max({height, largest_monitor.height, ROOM_HEIGHT})};
    if (set_gfx_mode(GFX_XWINDOWS, width, height, room.width, room.height) != 0) {
        // Too large for the memory there is: the monitor's size alone.
        room = {0, 0, width, height};
        if (set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) != 0) return false;
    }

    XLOCK();
    // A window manager may have put the window by a rule of its own (openbox on the first
    // monitor); asked to move it, it keeps it full screen over the monitor it moves to. A Wayland
    // compositor chose the monitor itself, X knowing nothing of where the player is.
    if (!on_wayland && window_manager_runs())
        XMoveResizeWindow(_xwin.display, window, game_monitor.x, game_monitor.y,
                          unsigned(game_monitor.width), unsigned(game_monitor.height));
    if (!fixed) {
        // The library sends only what lies within these.
        _xwin.screen_width = room.width;
        _xwin.screen_height = room.height;
        XSizeHints *hints = XAllocSizeHints();
        if (hints) {
            hints->flags = PMinSize;
            hints->min_width = SCREEN_WIDTH;
            hints->min_height = SCREEN_HEIGHT;
            XSetWMNormalHints(_xwin.display, window, hints);
            XFree(hints);
        }
        int error_base;
        if (XRRQueryExtension(_xwin.display, &randr_event_base, &error_base))
            XRRSelectInput(_xwin.display, root_window(), RRScreenChangeNotifyMask);
        else
            randr_event_base = -1;
        net_wm_state = atom("_NET_WM_STATE");
        net_active_window = atom("_NET_ACTIVE_WINDOW");
        std::vector<Atom> supported = atoms_of(root_window(), atom("_NET_SUPPORTED"));
        active_named =
            std::find(supported.begin(), supported.end(), net_active_window) != supported.end();
        if (active_named) {
            XWindowAttributes attributes;
            long mask = XGetWindowAttributes(_xwin.display, root_window(), &attributes)
                            ? attributes.your_event_mask
                            : 0;
            XSelectInput(_xwin.display, root_window(), mask | PropertyChangeMask);
            active = active_window() == window;
        }
        _xwin_input_handler = handle_window_events;
        fitted_width = width; // as make_frame places it
        fitted_height = height;
        following = true;
    }
    // Where the window manager can be told, it is told which monitor: the one of Xinerama's
    // numbering that is the game's.
    std::vector<Atom> supported = atoms_of(root_window(), atom("_NET_SUPPORTED"));
    int event_base, error_base;
    if (std::find(supported.begin(), supported.end(), atom("_NET_WM_FULLSCREEN_MONITORS")) !=
            supported.end() &&
        XineramaQueryExtension(_xwin.display, &event_base, &error_base) &&
        XineramaIsActive(_xwin.display)) {
        int count = 0;
        XineramaScreenInfo *list = XineramaQueryScreens(_xwin.display, &count);
        for (int i = 0; i < count; i++)
            if (list[i].x_org == game_monitor.x && list[i].y_org == game_monitor.y &&
                list[i].width == game_monitor.width && list[i].height == game_monitor.height) {
                ask_window_manager("_NET_WM_FULLSCREEN_MONITORS", i, i, i, i, 1);
                break;
            }
        if (list) XFree(list);
    }

    // Mapping a window need not give it the keyboard: a desktop's guard against windows that
    // steal the focus may leave it behind the window the player was in. The player asked for
    // the game, so it asks for the focus as an application does, at the time of that request.
    ask_window_manager("_NET_ACTIVE_WINDOW", 1, long(launched ? launched : server_time()), 0, 0, 0);
    XFlush(_xwin.display);
    XUNLOCK();
    return true;
}

// The window at the size asked, centred in the game's monitor's share of the work area.
bool open_window(int width, int height) {
    if (!_xwin.display || _xwin.wm_window == None)
        return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
    Area area = monitors_work_area();
    int x = area.x + std::max(0, (area.width - width) / 2);
    int y = area.y + std::max(0, (area.height - TITLE_BAR_ROOM - height) / 2);
    XLOCK();
    XMoveWindow(_xwin.display, _xwin.wm_window, x, y);
    XUNLOCK();
    if (set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) != 0) return false;
    // A window manager places a new window by a rule of its own, perhaps on another monitor; it
    // moves a window that asks to be moved. A Wayland compositor's place stays.
    XLOCK();
    if (!on_wayland && window_manager_runs()) XMoveWindow(_xwin.display, _xwin.wm_window, x, y);
    XFlush(_xwin.display);
    XUNLOCK();
    return true;
}

bool window_room(int *width, int *height) {
    if (!_xwin.display) return false;
    Area area = monitors_work_area();
    *width = area.width;
    *height = area.height - TITLE_BAR_ROOM;
    return true;
}

void begin_screen_writes() { _xwin_in_gfx_call = 1; }

void end_screen_writes(int x, int y, int width, int height) {
    _xwin_in_gfx_call = 0;
    if (width > 0 && height > 0) _xwin_update_screen(x, y, width, height);
}

// The library queues each copy to the screen in Xlib's output buffer and leaves the sending to
// its background thread, which runs every 10 ms: frames drawn every 16.7 ms would reach the
// screen 10 or 20 ms apart. The library's X lock keeps its own threads off the display meanwhile
// (Xlib is also initialised for threads unless the library's [system] XInitThreads is 0). Without
// the X system driver the display is null and the lock has no mutex, so this does nothing.
void flush_screen() {
    follow_the_desktop();
    XLOCK();
    if (_xwin.display) XFlush(_xwin.display);
    XUNLOCK();
}
