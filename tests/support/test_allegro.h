// Unit tests run the library without a display: memory bitmaps at 16 bits per pixel, stand-in
// graphics, keyboard and timer drivers (so vsync, SCREEN_W, readkey, simulate_keypress, rest and
// play_midi work), the three colours, and a small catalogue of the 17 kinds in `assets` whose
// contents tests know.
#pragma once
#include <allegro.h>

#include "support/read_file.h"

#include <filesystem>
#include <string>
#include <vector>

// Starts everything once per test program; test_main.cpp calls it before the tests run.
void start_test_allegro();

// Frames waited for since start (each vsync adds 1).
extern int vsync_count;

// The stand-in timer driver runs no interrupts (so play_midi and rest work without a system
// timer, and rest sleeps for real); this counts the interrupts installed and not yet removed,
// so tests can see whether the music player is running.
int installed_timer_interrupts();

// Colour of block tile k (1..5) in the test catalogue, in the 16-bit format.
int test_tile_colour(int k);
// Colour of chain picture i (0..11).
int test_chain_colour(int i);
// The test well background is 2x2: left column test_well_left, right column test_well_right.
extern int test_well_left, test_well_right;
// Fill of the stretched match and menu backgrounds.
extern int test_match_colour, test_menu_colour;
// Cursor frames: 76x44, mask colour inside, a 2-pixel border of these colours.
extern int test_cursor_a_colour, test_cursor_b_colour;
// Title: mask colour everywhere except rows 0..99, which are test_title_colour.
extern int test_title_colour;

// Scripted key presses for wait_for_key: each wait takes the next one (readkey() value:
// scancode << 8 | ascii). When the script runs dry the wait sees no key and spins, so scripts
// must hold every key the code under test waits for.
void script_keys(const std::vector<int> &keys);

// Builds a readkey() value from a scancode and its character.
inline int key_value(int scancode, int ascii) { return (scancode << 8) | ascii; }

// Sounds played through play_sound since the last clear.
struct PlayedSound {
    int sample;
    int pan;
    int frequency;
};
extern std::vector<PlayedSound> played_sounds;

// A fresh empty folder under /tmp, the working folder for as long as this lives: for the tests of
// what the game writes in its working folder ("scores"). Then the working folder is the one
// before again, and the fresh one is removed.
struct FreshWorkingFolder {
    FreshWorkingFolder();
    ~FreshWorkingFolder();
    std::filesystem::path folder, previous;
};
