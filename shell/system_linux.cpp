// The shell's services on Linux and other X11 systems: sending the library's X output.
#include <allegro.h>
#include <xalleg.h>

#include "shell.h"

// The library queues each copy to the screen in Xlib's output buffer and leaves the sending to
// its background thread, which runs every 10 ms: frames drawn every 16.7 ms would reach the
// screen 10 or 20 ms apart. The library's X lock keeps its own threads off the display meanwhile
// (Xlib is also initialised for threads unless the library's [system] XInitThreads is 0). Without
// the X system driver the display is null and the lock has no mutex, so this does nothing.
void show_frame() {
    XLOCK();
    if (_xwin.display) XFlush(_xwin.display);
    XUNLOCK();
}
