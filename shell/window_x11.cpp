// The window under X11: sending the library's X output, the window's identity, and the session's
// requests to end the program, which POSIX sends as signals.
#include <allegro.h>
// After allegro.h, which it needs.
#include <xalleg.h>

#include <pthread.h>

#include <csignal>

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

void name_full_screen_window() {
    // The full-screen driver shows the picture in an unmanaged window of its own, with neither.
    if (_xwin.display == nullptr || _xwin.fs_window == None) return;
    XLOCK();
    XStoreName(_xwin.display, _xwin.fs_window, _xwin.window_title);
    XClassHint hint = {_xwin.application_name, _xwin.application_class};
    XSetClassHint(_xwin.display, _xwin.fs_window, &hint);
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
