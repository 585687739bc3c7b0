// The system's services that only start-up and the shell use, private to the shell (and its
// tests). Each concern has one file per system, chosen by the build: files_*.cpp, window_*.cpp,
// pads_*.cpp. What the game's folders call (show_frame, file_to_disk, replace_file) is in shell.h.
#pragma once
#include <string>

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

// Before allegro_init: the class and the icon the desktop knows the game's window by.
void set_window_class_and_icon();
// After the screen mode is set: the window's title and class also on the window that a
// full-screen driver made for itself.
void name_full_screen_window();

// First thing at start-up, before the library starts: the system's requests to end the program
// wait until catch_end_requests lets them through to the game's own handler.
void hold_end_requests();
// Has the system's requests to end the program set close_requested, as the close button does,
// and lets through those held since the start.
void catch_end_requests();

// False once the device of pad number pad is gone. The library's Linux driver keeps a pulled-out
// pad's last state, so a control held at that moment would stay held; a pad found gone is read as
// holding nothing for the rest of the game.
bool pad_plugged_in(int pad);
