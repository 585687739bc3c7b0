// The private X server and the windows in it, through Xvfb, Xlib, xdotool and xwininfo.
#include "display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "processes.h"
#include "routes.h"

// Starts private X servers and drives the windows in them. Starting a server fills in a process id
// and a display string such as ":12"; the other functions take that string and hold no connection
// between calls. Some open their own Xlib connection and close it before returning, others run
// tools such as xwininfo and parse what they print. Keys sent by name go to a route when
// display_route finds one for the display, otherwise through XTEST or as a synthetic event. The X
// error handler that several functions install is process-wide and stays in place after they
// return.
extern char **environ;

std::string close_window_tool() { return STACKSWAP_CLOSE_WINDOW; }

// Starts the server of argv, which writes its display number to the descriptor named after
// -displayfd once it accepts connections.
static bool start_server(XServer *server, std::string *why, std::vector<std::string> argv,
                         int timeout_ms) {
    int fds[2];
    // Both ends start close-on-exec, so the reading end does not leak into the server; only the
    // writing end has the flag cleared again.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = "pipe failed";
        return false;
    }
    // The writing end goes to Xvfb by number, so it must survive the exec.
    fcntl(fds[1], F_SETFD, 0);
    Spawn plan;
    plan.argv = argv;
    // The option goes right after the program name: {"Xvfb", "-screen", ...} becomes {"Xvfb",
    // "-displayfd", "5", "-screen", ...} when the writing end is descriptor 5.
    plan.argv.insert(plan.argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    for (char **e = environ; *e; e++)
        plan.environment.push_back(*e);
    plan.keep_open = fds[1];
    pid_t pid = spawn(plan);
    // The parent must drop its copy of the writing end, or a server that dies early would give no
    // end of file and the loop below would wait out the whole timeout.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *why = "fork failed";
        return false;
    }
    keep_track(pid, SERVER_CHILD);
    std::string number;
    int64_t until = now_ms() + timeout_ms;
    while (now_ms() < until) {
        pollfd p = {fds[0], POLLIN, 0};
        // Each wait is at most 100 ms, so the deadline is checked regularly; a wait cut short by a
        // signal just goes round again.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // Read byte by byte up to the newline: "12\n" leaves "12" in number. A server that exits
        // first closes the pipe, read gives 0 and the loop ends with number still empty.
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) {
        *why = argv[0] + " did not report a display within " + std::to_string(timeout_ms / 1000) +
               " s";
        // The child is killed and reaped before it is forgotten, so a server that never reported
        // is not left running or as a zombie.
        kill(pid, SIGKILL);
        reap(pid, 2000);
        forget_child(pid);
        return false;
    }
    server->pid = pid;
    server->number = atoi(number.c_str());
    server->display = ":" + number;
    return true;
}

// With -noreset the server does not reset when its last client disconnects, which happens often
// here because the helpers open and close a connection for each call.
bool start_x_server(XServer *server, std::string *why, const std::string &screen) {
    // Generous: beside seven other tests on two cores, an Xvfb once took over 10 s to be ready.
    return start_server(server, why,
                        {"Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, 30000);
}

bool start_xorg_server(XServer *server, std::string *why, const std::string &config,
                       const std::string &log) {
    // Xorg takes a while longer to come up, probing its modules.
    return start_server(server, why,
                        {"Xorg", "-config", config, "-logfile", log, "-nolisten", "tcp", "-noreset",
                         "-novtswitch", "-sharevts"},
                        30000);
}

void stop_x_server(XServer *server) {
    // A pid of 0 or below means not started or already stopped. Setting it to -1 afterwards makes
    // a second call do nothing.
    if (server->pid <= 0) return;
    stop_server_child(server->pid);
    server->pid = -1;
}

// A window may go between the listing and the question: no fault, and no exit.
static int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// The class's windows, each with whether it is override-redirect, in the server's tree order.
static std::vector<std::pair<unsigned long, bool>> class_windows(const std::string &display,
                                                                 const std::string &window_class) {
    std::vector<std::pair<unsigned long, bool>> found;
    // Xlib's default handler ends the process on a protocol error such as BadWindow. With this one
    // the failing call returns 0 and the walk goes on.
    XSetErrorHandler(ignore_x_error);
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return found;
    // A breadth-first walk from the root: windows are taken from the front and their children
    // added at the back, so a parent is listed before its children.
    std::vector<Window> next = {DefaultRootWindow(x)};
    while (!next.empty()) {
        Window window = next.front();
        next.erase(next.begin());
        XClassHint hint;
        if (XGetClassHint(x, window, &hint)) {
            // Matches any part of the class, ignoring case, so "stackswap" finds "StackSwap". The
            // instance name, res_name, is not looked at.
            if (hint.res_class && strcasestr(hint.res_class, window_class.c_str())) {
                XWindowAttributes attributes;
                // A window that vanished before this question counts as not override-redirect,
                // since attributes is read only when the call succeeded.
                bool override =
                    XGetWindowAttributes(x, window, &attributes) && attributes.override_redirect;
                found.emplace_back(window, override);
            }
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(x, window, &root, &parent, &children, &count) && children) {
            next.insert(next.end(), children, children + count);
            XFree(children);
        }
    }
    XCloseDisplay(x);
    return found;
}

// Includes override-redirect windows, which find_window passes over when the class has several
// windows.
std::vector<unsigned long> windows_of_class(const std::string &display,
                                            const std::string &window_class) {
    std::vector<unsigned long> ids;
    for (const auto &window : class_windows(display, window_class))
        ids.push_back(window.first);
    return ids;
}

// A lone window is returned whatever its kind. With several, the first that is not
// override-redirect wins, and if all of them are, the search goes on until the timeout. The result
// 0 is no valid window id and means none was found.
unsigned long find_window(const std::string &display, const std::string &window_class,
                          int timeout_ms) {
    int64_t until = now_ms() + timeout_ms;
    // The loop tests the time at its end, so even a timeout of 0 looks once.
    do {
        auto found = class_windows(display, window_class);
        // The game's full-screen window bears its class too, but takes no keys or close requests.
        for (const auto &window : found)
            if (found.size() == 1 || !window.second) return window.first;
        pause_ms(50);
    } while (now_ms() < until);
    return 0;
}

// Sent from this process, as xdotool sends them, rather than by starting xdotool for each key:
// under load a start took up to 4.5 s, and one cut off by its time limit lost its key silently.
// Like xdotool: through XTEST when the key is for whatever holds the keyboard (window 0) or for
// the focused window, else as a synthetic event to the window. A capital is sent shifted.
static bool send_key_events(const std::string &display, unsigned long window,
                            const std::string &name, bool down, bool up) {
    // Takes X keysym names, which are case-sensitive: "space", "Return", "a" and "A" are all
    // different symbols.
    KeySym symbol = XStringToKeysym(name.c_str());
    if (symbol == NoSymbol) {
        fprintf(stderr, "no key is called \"%s\"\n", name.c_str());
        return false;
    }
    // A window that vanished between key down and key up is no fault.
    XSetErrorHandler(ignore_x_error);
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    KeyCode code = XKeysymToKeycode(x, symbol);
    if (code == 0) {
        fprintf(stderr, "the keyboard of %s has no key \"%s\"\n", display.c_str(), name.c_str());
        XCloseDisplay(x);
        return false;
    }
    int per_code = 0;
    KeySym *symbols = XGetKeyboardMapping(x, code, 1, &per_code);
    // Index 0 is the key's plain symbol and index 1 the one with Shift. For "A" the key holds a
    // and A, so Shift is needed; "a" equals index 0 and goes unshifted.
    bool shifted = symbols && per_code > 1 && symbols[0] != symbol && symbols[1] == symbol;
    if (symbols) XFree(symbols);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x, &focus, &revert);
    bool xtest = window == 0 || window == focus;
    int ignored = 0;
    if (xtest && !XQueryExtension(x, "XTEST", &ignored, &ignored, &ignored)) {
        fprintf(stderr, "%s has no XTEST extension\n", display.c_str());
        XCloseDisplay(x);
        return false;
    }
    KeyCode shift = XKeysymToKeycode(x, XK_Shift_L);
    // Shift goes down before the key and comes up after it. When press and release are separate
    // calls, Shift therefore stays held between key_down and key_up of a capital.
    auto send = [&](bool press) {
        if (xtest) {
            if (shifted && press) XTestFakeKeyEvent(x, shift, True, CurrentTime);
            XTestFakeKeyEvent(x, code, press, CurrentTime);
            if (shifted && !press) XTestFakeKeyEvent(x, shift, False, CurrentTime);
        } else {
            XKeyEvent event = {};
            event.type = press ? KeyPress : KeyRelease;
            event.display = x;
            event.window = window;
            event.root = DefaultRootWindow(x);
            event.time = CurrentTime;
            event.x = event.y = event.x_root = event.y_root = 1;
            event.same_screen = True;
            event.keycode = code;
            event.state = shifted ? ShiftMask : 0;
            // Propagation is on: if no client selected key presses on the window itself, the event
            // goes to the nearest ancestor where one did. Clients can tell such an event from a
            // real key by its send_event flag.
            XSendEvent(x, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
        }
        // Waits until the server has handled the requests, so the pause between press and release
        // starts after the press has gone in.
        XSync(x, False);
    };
    if (down) send(true);
    // As long as xdotool holds a key it is told to type, so that press and release are not
    // read as one event.
    if (down && up) pause_ms(12);
    if (up) send(false);
    XCloseDisplay(x);
    return true;
}

bool send_key(const std::string &display, unsigned long window, const std::string &key) {
    // A route is not given the window: where the key lands is up to the route. The release is sent
    // only if the press succeeded.
    if (const DisplayRoute *route = display_route(display))
        return route->key(key, true) && route->key(key, false);
    return send_key_events(display, window, key, true, true);
}
// The key stays down until a matching key_up; other keys can be sent in between, as for Alt+Tab.
bool key_down(const std::string &display, unsigned long window, const std::string &key) {
    if (const DisplayRoute *route = display_route(display)) return route->key(key, true);
    return send_key_events(display, window, key, true, false);
}
bool key_up(const std::string &display, unsigned long window, const std::string &key) {
    if (const DisplayRoute *route = display_route(display)) return route->key(key, false);
    return send_key_events(display, window, key, false, true);
}

// Finds a key by its XKB position name, such as "AD01", whatever symbol the layout puts there.
// Returns 0 when there is none, which cannot be a real key because X keycodes start at 8.
int keycode_at(const std::string &display, const std::string &place) {
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return 0;
    int found = 0;
    XkbDescPtr keyboard = XkbGetMap(x, 0, XkbUseCoreKbd);
    // Key names fill a fixed field of XkbKeyNameLength characters and need not end in a null,
    // hence the strncmp below.
    if (keyboard && XkbGetNames(x, XkbKeyNamesMask, keyboard) == Success && keyboard->names)
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !found; code++)
            if (strncmp(keyboard->names->keys[code].name, place.c_str(), XkbKeyNameLength) == 0)
                found = code;
    if (keyboard) XkbFreeKeyboard(keyboard, 0, True);
    XCloseDisplay(x);
    return found;
}

// The counterpart of keycode_at, by symbol instead of position. Shift is not reported: "a" and "A"
// on the same key give the same code. Returns 0 for an unknown name, a symbol no key types, or a
// display that does not open.
int keycode_typing(const std::string &display, const std::string &symbol) {
    KeySym wanted = XStringToKeysym(symbol.c_str());
    Display *x = XOpenDisplay(display.c_str());
    if (!x || wanted == NoSymbol) {
        if (x) XCloseDisplay(x);
        return 0;
    }
    int code = XKeysymToKeycode(x, wanted);
    XCloseDisplay(x);
    return code;
}

// Sends one half of a keystroke through XTEST to whatever holds the focus, with no Shift added and
// no route consulted. A full keystroke takes two calls, down and then up.
bool send_keycode(const std::string &display, int keycode, bool down) {
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    int ignored = 0;
    bool sent = XQueryExtension(x, "XTEST", &ignored, &ignored, &ignored) &&
                XTestFakeKeyEvent(x, unsigned(keycode), down, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

void type_keys(const std::string &display, unsigned long window,
               const std::vector<std::string> &keys) {
    for (const std::string &key : keys) {
        send_key(display, window, key);
        pause_ms(60);
    }
}

void type_text(const std::string &display, unsigned long window, const std::string &text) {
    std::vector<std::string> keys;
    for (char c : text)
        keys.push_back(c == ' ' ? "space" : std::string(1, c));
    type_keys(display, window, keys);
}

// Returns 0 when xdotool fails or runs out of time, so 0 means unknown.
unsigned long focused_window(const std::string &display) {
    std::string found;
    if (run_command({"xdotool", "getwindowfocus"}, display, 5000, &found) != 0) return 0;
    return strtoul(found.c_str(), nullptr, 10);
}

// Sets the focus directly, without asking a window manager. True means the request was sent, not
// that the focus moved: the server refuses a window that is not viewable, and the handler swallows
// that error.
bool give_focus(const std::string &display, unsigned long window) {
    XSetErrorHandler(ignore_x_error);
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XSetInputFocus(x, window, RevertToParent, CurrentTime);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

bool activate_window(const std::string &display, unsigned long window) {
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent request = {};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2; // from a pager, which the window manager obeys
    request.xclient.data.l[1] = CurrentTime;
    // The message names the target window but is delivered to the root, with the masks a window
    // manager listens on. Without a window manager nothing acts on it, and true still means only
    // that it was sent.
    XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XSync(x, False);
    XCloseDisplay(x);
    return true;
}

WindowState window_state(const std::string &display, unsigned long window) {
    WindowState state;
    std::string info;
    // When xwininfo fails, for instance because the window has gone, the default state is
    // returned, so check exists before using the other fields.
    if (run_command({"xwininfo", "-id", std::to_string(window)}, display, 5000, &info) != 0)
        return state;
    // Reads the number after the first occurrence of the label: "Width: 1280" gives 1280, as atoi
    // skips the spaces. A missing label gives -1. Labels are written out in full because xwininfo
    // prints both absolute and relative positions.
    auto value = [&](const char *label) {
        size_t at = info.find(label);
        return at == std::string::npos ? -1 : atoi(info.c_str() + at + strlen(label));
    };
    state.exists = true;
    state.viewable = info.find("Map State: IsViewable") != std::string::npos;
    state.override_redirect = info.find("Override Redirect State: yes") != std::string::npos;
    state.x = value("Absolute upper-left X:");
    state.y = value("Absolute upper-left Y:");
    state.width = value("Width:");
    state.height = value("Height:");
    state.depth = value("Depth:");
    return state;
}

bool save_window_icon(const std::string &display, unsigned long window, const std::string &ppm) {
    return run_command({STACKSWAP_WINDOW_ICON, std::to_string(window), ppm}, display, 5000) == 0;
}

// True means the close request was sent, as close_window exits with 0 then; whether the window
// closes is up to its program.
bool send_close(const std::string &display, unsigned long window) {
    return run_command({close_window_tool(), std::to_string(window)}, display, 5000) == 0;
}

std::vector<TreeWindow> window_tree(const std::string &display) {
    std::string tree;
    if (run_command({"xwininfo", "-root", "-tree"}, display, 5000, &tree) != 0) return {};
    std::vector<TreeWindow> windows;
    for (const std::string &line : lines_of(tree)) {
        // "     0x200003 "name": ("class" "Class")  640x480+0+0  +0+0"
        size_t at = line.find("0x");
        // The class part ends in a parenthesis and two spaces, and the geometry starts three
        // characters on.
        size_t size = line.find(")  ");
        TreeWindow window;
        // Keeps only lines whose first non-blank text is the id, which drops headings such as the
        // root window's. Width and height are enough to accept a line. The x and y read are the
        // first pair, relative to the parent; the absolute pair after it is ignored.
        if (at == std::string::npos || line.find_first_not_of(' ') != at ||
            size == std::string::npos ||
            sscanf(line.c_str() + size + 3, "%dx%d+%d+%d", &window.width, &window.height, &window.x,
                   &window.y) < 2)
            continue;
        window.id = strtoul(line.c_str() + at, nullptr, 16);
        window.line = line;
        windows.push_back(window);
    }
    return windows;
}

// Finds the largest viewable window of the client that owns the given one, or 0 when none is
// viewable. Ids 0x200003 and 0x20000a both reduce to 0x200000 and belong together, while 0x400001
// reduces to 0x400000 and is another client's.
unsigned long shown_window(const std::string &display, unsigned long window) {
    // Resource ids of one X client share all bits above the server's id mask (0x1fffff).
    const unsigned long client_bits = ~0x1ffffful;
    unsigned long best = 0;
    long best_area = 0;
    for (const TreeWindow &candidate : window_tree(display)) {
        long area = long(candidate.width) * candidate.height;
        // The cheap checks come first because window_state starts an xwininfo process for each
        // candidate. On equal areas the window listed earlier is kept.
        if ((candidate.id & client_bits) != (window & client_bits) || area <= best_area) continue;
        if (!window_state(display, candidate.id).viewable) continue;
        best = candidate.id;
        best_area = area;
    }
    return best;
}
