// Every function that differs by system, grouped by concern; each concern has one file per system,
// chosen by the build: files_*.cpp, window_*.cpp, screen_*.cpp, keys_*.cpp, pads_*.cpp. Start-up
// and the shell call it; of the files, the save's steps are in files.h, which the scores call as
// well.
#pragma once
#include <cstdint>
#include <string>

#include <allegro.h>

#include "files.h"

// Files: files_posix.cpp, files_windows.cpp (the save's steps: files.h).

// The player's own file of the library's settings, where the library itself looks for one
// (~/.allegrorc under X); empty when the system has no such place or HOME is not set.
std::string player_settings_file();

// The shipped allegro.cfg where the game reads it itself, as the lowest of the layers it lays
// over the library's settings; empty where the library's own look finds it. On Windows, beside the
// .exe, in UTF-8: the library looks there through a path in the system's code page, which cannot
// name every folder, and would then go without it.
std::string shipped_settings_file();

// On Windows, makes the folder of the .exe, which holds blocks.dat, the working folder, so the
// game can sit in a place the player may not write to. On Linux nothing: the file is found by its
// path.
void enter_datafile_folder();
// The blocks.dat installed with the program, never one in whatever folder the game runs in: on
// Linux beside the program (the build tree) or else where the build put the data from the
// programs' folder (an install); on Windows beside the .exe (call enter_datafile_folder first).
std::string datafile_path();
// The folder in blocks.dat's path, for the message saying that the file cannot be loaded from
// there; on Windows "the folder of the game".
std::string datafile_place();
// Makes the player's folder, where "scores" lives, the working folder. Null, or the sentence
// saying why it cannot be used. On Linux the launcher has done that; on Windows it is
// %APPDATA%\StackSwap, made when missing.
const char *enter_player_folder();

// Window: window_x11.cpp, window_windows.cpp.

// Before allegro_init: the class and the icon the desktop knows the game's window by.
void set_window_class_and_icon();
// After the screen mode is set: the icon as today's docks read it, and the window's title and
// class also on a window that a full-screen driver made for itself.
void label_windows();

// After the screen mode is set: the system's reports of the window's focus reach
// window_has_focus (focus.h), and the library's own pause, where it has one, is off.
void follow_window_focus();

// First thing at start-up, before the library starts: the system's requests to end the program
// wait until catch_end_requests lets them through to the game's own handler.
void hold_end_requests();
// Has the system's requests to end the program set close_requested, as the close button does,
// and lets through those held since the start.
void catch_end_requests();

// Screen: screen_x11.cpp, screen_windows.cpp.

// The size of the monitor the game opens on, chosen at the first call: the one under the pointer,
// else the primary one; the whole desktop where the system knows no monitors. False when the
// system cannot say.
bool monitor_size(int *width, int *height);
// Full screen over that monitor, width x height, the system's own way; false when the library
// cannot make it. Where the desktop then gives the window another size, the picture is placed
// again for it (fit_frame) as the next frame is sent.
bool open_full_screen(int width, int height);
// A window of width x height, through the library's driver that its settings name, on that
// monitor; false when the library cannot make it.
bool open_window(int width, int height);
// The room a window may take on that monitor's share of the desktop's work area, its frame and
// title bar left out; false when the system cannot say.
bool window_room(int *width, int *height);
// Around lines written straight into the screen through bmp_write_line: the rectangle written
// reaches the display once, at the end, rather than line by line.
void begin_screen_writes();
void end_screen_writes(int x, int y, int width, int height);
// Sends what was put on the screen on its way at once, and takes up what the desktop did to the
// window meanwhile: a new size places the picture again, for the next frame.
void flush_screen();

// Keys: keys_x11.cpp, keys_windows.cpp.

// The library's settings, as an [xkeymap] section in its format, that give the keys of the typing
// block (digits, letters and the signs between them, the left Shift and Ctrl) the KEY_* of their
// places on a US keyboard, whatever the layout, as the library's scancodes do on Windows; and a
// key elsewhere that types one of those a code the game does not read. Made from the keyboard's
// key names (XKB) at the first call, which comes before install_keyboard; empty where the keys go
// by place already (Windows) or there is no keyboard to ask.
std::string key_places();
// At a safe point of the loop: whether the keyboard has changed (another layout, other key names)
// so that key_places gives something else from now on; false where it never does.
bool key_places_moved();
// Lays settings (the whole of the text over the library's own) and has the library make its
// table of keys again from them.
void relay_key_settings(const std::string &settings);

// Pads: pads_linux.cpp, pads_windows.cpp.

// Where the axes that move the cursor are, in the library's numbering (stick by stick, axis by
// axis); -1 for one the pad lacks. Each system's driver builds the sticks its own way.
struct PadLayout {
    int8_t left_x, left_y; // the left stick
    int8_t dpad_x, dpad_y; // the d-pad
};
// The layout of the system the game is built for: linux_pad_layout or windows_pad_layout (pads.h).
PadLayout system_pad_layout(const JOYSTICK_INFO &info);

// The devices pads come from, numbered as the system's driver numbers them (Linux: /dev/input/jsN
// or what [joystick] joystick_device_N names), at most MAX_JOYSTICKS; a set of them is a mask,
// device N in bit N. True while device number device is there for the game to read. The library's
// Linux driver keeps a pulled-out pad's last state, so a control held at that moment would stay
// held; a pad whose device is found gone is read as holding nothing.
bool pad_device_there(int device);
// Installs the library's joystick driver afresh for the devices in the mask devices, lowest first,
// as far as it can open them: device_of[pad] is then the device of each of the library's pads.
// Returns how many it found (num_joysticks). Where the system cannot choose, the driver's own
// finds count, numbered in its order.
int install_pad_driver(uint32_t devices, int8_t device_of[MAX_JOYSTICKS]);
