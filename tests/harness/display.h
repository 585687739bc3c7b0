// A private X server for tests and benchmarks, and the game's windows in it: found, sent keys,
// closed, measured: windows found and keys sent through Xlib, the rest through the command-line
// X tools (xdotool, xwininfo).
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

// A private Xvfb on a display number it picked itself, so several run side by side.
struct XServer {
    pid_t pid = -1;
    int number = -1;
    std::string display; // ":N"
};

// Starts Xvfb with one screen of screen ("WIDTHxHEIGHTxDEPTH"); false (with a reason in *why)
// when it did not come up within the time limit. stop_everything() ends it too.
bool start_x_server(XServer *server, std::string *why, const std::string &screen = "640x480x16");
// Starts a real X server, Xorg, with the configuration file config (an absolute path, so only
// as root) and its log in log; as start_x_server otherwise.
bool start_xorg_server(XServer *server, std::string *why, const std::string &config,
                       const std::string &log);
void stop_x_server(XServer *server);

// Every window whose class names window_class in any case ("StackSwap" for the game, "xmessage"
// for its message box), as `xdotool search --class` finds them, but without a process start:
// the tests look many times a second.
std::vector<unsigned long> windows_of_class(const std::string &display,
                                            const std::string &window_class);
// The first of them, one the window manager may manage where the class has others too, or 0
// when none appeared within timeout_ms.
unsigned long find_window(const std::string &display, const std::string &window_class,
                          int timeout_ms);
// Key names as X (and xdotool) knows them: "Return", "Escape", "1", "Control_R", "BackSpace",
// "a", "Q". Window 0: typed as a person types it, through the XTEST extension to whatever holds
// the keyboard (the window with the focus, or a client that grabbed it). False when the key could
// not be sent: no such key, or no server.
bool send_key(const std::string &display, unsigned long window, const std::string &key);
bool key_down(const std::string &display, unsigned long window, const std::string &key);
bool key_up(const std::string &display, unsigned long window, const std::string &key);
// A key by its place: the keycode the keyboard of display gives the XKB key name place ("AD02",
// "LFSH"), or the first key that types symbol (an X key name: "w", "2") unshifted or shifted; 0
// when there is none or no server.
int keycode_at(const std::string &display, const std::string &place);
int keycode_typing(const std::string &display, const std::string &symbol);
// Presses or lets go of the key with keycode through XTEST, whatever it types, as a person does.
bool send_keycode(const std::string &display, int keycode, bool down);
// Types text one key at a time, with a pause after each so every press is read on its own.
void type_text(const std::string &display, unsigned long window, const std::string &text);
// Sends the keys one after another at the same pace.
void type_keys(const std::string &display, unsigned long window,
               const std::vector<std::string> &keys);
// The window with the input focus, 0 when none or it cannot be read.
unsigned long focused_window(const std::string &display);
// Gives window the input focus itself (XSetInputFocus), as a window manager does, without one.
bool give_focus(const std::string &display, unsigned long window);
// Asks the window manager to activate window (_NET_ACTIVE_WINDOW), as a task bar does.
bool activate_window(const std::string &display, unsigned long window);
// The window manager's close: a WM_PROTOCOLS ClientMessage carrying WM_DELETE_WINDOW.
bool send_close(const std::string &display, unsigned long window);
// The helper program send_close runs.
std::string close_window_tool();
// What xwininfo tells of a window.
struct WindowState {
    bool exists = false;
    bool viewable = false;          // mapped, and its ancestors too
    bool override_redirect = false; // kept from the window manager
    int x = 0, y = 0;               // the top-left corner on the screen
    int width = 0, height = 0;
    int depth = 0;
};
WindowState window_state(const std::string &display, unsigned long window);
// One window of the tree under the root, as xwininfo -tree lists it.
struct TreeWindow {
    unsigned long id = 0;
    std::string line; // xwininfo's line: the id, the name and the class in quotes, the size
    int width = 0, height = 0;
    int x = 0, y = 0; // from the parent's top-left corner: on the screen for a top-level window
};
// Every window of display; empty when xwininfo failed.
std::vector<TreeWindow> window_tree(const std::string &display);
// Writes the icon a window offers in its WM_HINTS as a PPM picture, magenta where its mask leaves
// it out; false when the window has none.
bool save_window_icon(const std::string &display, unsigned long window, const std::string &ppm);
// The library keeps its class-named window unmapped and shows the picture in another window of
// the same client: the largest window of that client that is shown, or 0.
unsigned long shown_window(const std::string &display, unsigned long window);
