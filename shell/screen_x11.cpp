// The screen under X11: the desktop's work area for the window, and the library's X driver told
// once about lines written straight into its picture, then sent on its way.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <X11/Xatom.h>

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
