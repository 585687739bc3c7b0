// Every function that differs by system, grouped by concern; each concern has one file per system,
// chosen by the build: files_*.cpp, window_*.cpp, screen_*.cpp, pads_*.cpp. shell.h includes it
// for the files' functions that the scores call (the new file, its lock, its reading and its
// replacing); the rest only start-up and the shell call.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include <allegro.h>

// Files: files_posix.cpp, files_windows.cpp.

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
// Its folder as a message names it.
std::string datafile_place();
// Makes the player's folder, where "scores" lives, the working folder. Null, or the sentence
// saying why it cannot be used. On Linux the launcher has done that; on Windows it is
// %APPDATA%\StackSwap, made when missing.
const char *enter_player_folder();

// Makes sure that what was written to file, and flushed from its buffer, has reached the disk;
// false with errno set when it cannot.
bool file_to_disk(FILE *file);
// Puts the file at from in the place of the file at to in one step, so that a crash leaves one
// or the other whole, and makes the new name reach the disk; false with errno set when it cannot.
bool replace_file(const char *from, const char *to);

// The names a new file beside target may take, tried in the order of attempt (0 up to
// NEW_FILE_ATTEMPTS - 1); each is unique to this process.
constexpr int NEW_FILE_ATTEMPTS = 8;
std::string new_file_name(const char *target, int attempt);
// Makes a new file for writing beside target, under the first of its new names that is free:
// never an existing file and never through a link, readable by its owner alone. *name gets the
// name tried last; null with errno set when no file could be made.
FILE *create_new_file(const char *target, std::string *name);
// Removes the new files beside target that any program left (a save that died before it put its
// file in place), links removed and never followed. Call it holding target's lock.
void remove_new_files(const char *target);

// Waits until this program alone holds the lock of target's table, which every program saving
// beside target takes (the folder on Linux, target.lock on Windows). A handle for unlock_file, or
// -1 with errno set when the lock cannot be had.
intptr_t lock_file(const char *target);
void unlock_file(intptr_t lock);

// What read_regular_file found.
enum FileRead {
    FILE_READ,        // *text holds the whole file
    FILE_MISSING,     // no file of that name
    FILE_NOT_REGULAR, // a named pipe, a device: nothing that holds a file's bytes
    FILE_TOO_LARGE,   // more bytes than the limit
    FILE_UNREADABLE,  // a folder, no permission, or a read error
};
// Reads the whole file at path when it is a regular file of at most limit bytes, without ever
// waiting on what it is not (a pipe with no writer, an endless device). *text is empty unless
// the result is FILE_READ.
FileRead read_regular_file(const char *path, size_t limit, std::string *text);

// Window: window_x11.cpp, window_windows.cpp.

// Before allegro_init: the class and the icon the desktop knows the game's window by.
void set_window_class_and_icon();
// After the screen mode is set: the icon as today's docks read it, and the window's title and
// class also on a window that a full-screen driver made for itself.
void label_windows();

// First thing at start-up, before the library starts: the system's requests to end the program
// wait until catch_end_requests lets them through to the game's own handler.
void hold_end_requests();
// Has the system's requests to end the program set close_requested, as the close button does,
// and lets through those held since the start.
void catch_end_requests();

// Screen: screen_x11.cpp, screen_windows.cpp.

// Full screen at the desktop's size, width x height, the system's own way; false when the
// library cannot make it.
bool open_full_screen(int width, int height);
// The room a window may take on the desktop, its frame and title bar left out; false when the
// system cannot say.
bool window_room(int *width, int *height);
// Around lines written straight into the screen through bmp_write_line: the rectangle written
// reaches the display once, at the end, rather than line by line.
void begin_screen_writes();
void end_screen_writes(int x, int y, int width, int height);
// Sends what was put on the screen on its way at once.
void flush_screen();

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
