// The screen under X11: full screen as a window the window manager keeps over the whole screen,
// the desktop's work area for the window, and the library's X driver told once about lines
// written straight into its picture, then sent on its way.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>

#include "screen.h"

// The library's X port: its update of a rectangle of the screen, and the flag its own drawing
// sets to hold back the update of each line written; not declared in its headers.
extern "C" void _xwin_update_screen(int x, int y, int w, int h);
extern "C" int _xwin_in_gfx_call;

// Room a window manager's title bar and frame take, and a panel where no work area is known.
constexpr int TITLE_BAR_ROOM = 32; // pixels
constexpr int PANEL_ROOM = 48;     // pixels

// The first desktop's work area from _NET_WORKAREA (x, y, width, height each), the screen less
// the window manager's panels; false when no window manager sets it.
static bool work_area(int *width, int *height) {
    Atom atom = XInternAtom(_xwin.display, "_NET_WORKAREA", True);
    if (atom == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool found =
        XGetWindowProperty(_xwin.display, DefaultRootWindow(_xwin.display), atom, 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4;
    if (found) {
        const long *area = reinterpret_cast<const long *>(data); // Xlib hands 32-bit items as long
        *width = int(area[2]);
        *height = int(area[3]);
    }
    if (data) XFree(data);
    return found;
}

static Atom atom(const char *name) { return XInternAtom(_xwin.display, name, False); }

// The X server's time now: the time of a change to a property of a window of our own, which
// nobody else reads. The library's thread takes the events of its windows, not of this one.
static Time server_time() {
    XSetWindowAttributes attributes = {};
    attributes.event_mask = PropertyChangeMask;
    Window clock = XCreateWindow(_xwin.display, DefaultRootWindow(_xwin.display), 0, 0, 1, 1, 0, 0,
                                 InputOnly, CopyFromParent, CWEventMask, &attributes);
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

// Full screen is the library's windowed driver at the screen's size, its window asking the
// window manager to keep it over everything (_NET_WM_STATE_FULLSCREEN). The library's own
// full-screen driver bypasses the window manager (override-redirect) and grabs the keyboard in X,
// which a Wayland compositor running X programs does not honour: the keys went to the window
// behind. Without a window manager the window is simply the screen's size at (0, 0). The mode
// stays as it is and the library's blank cursor hides the pointer over the window.
bool open_full_screen(int width, int height) {
    if (!_xwin.display || _xwin.wm_window == None)
        return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
    Window window = _xwin.wm_window;
    Time launched = launch_time();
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
    XUNLOCK();
    if (set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) != 0) return false;

    // Mapping a window need not give it the keyboard: a desktop's guard against windows that
    // steal the focus may leave it behind the window the player was in. The player asked for
    // the game, so it asks for the focus as an application does, at the time of that request.
    XLOCK();
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
    request.xclient.format = 32;
    request.xclient.data.l[0] = 1; // from an application
    request.xclient.data.l[1] = long(launched ? launched : server_time());
    XSendEvent(_xwin.display, DefaultRootWindow(_xwin.display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(_xwin.display);
    XUNLOCK();
    return true;
}

bool window_room(int *width, int *height) {
    if (!_xwin.display) return false;
    XLOCK();
    int screen_width = DisplayWidth(_xwin.display, _xwin.screen);
    int screen_height = DisplayHeight(_xwin.display, _xwin.screen);
    bool known = work_area(width, height);
    XUNLOCK();
    if (!known) {
        *width = screen_width;
        *height = screen_height - PANEL_ROOM;
    }
    *height -= TITLE_BAR_ROOM;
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
    XLOCK();
    if (_xwin.display) XFlush(_xwin.display);
    XUNLOCK();
}
