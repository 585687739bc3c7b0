// Game shell: what start-up makes for everyone else (tick counter, colours, assets, the frame)
// and the few services every screen shares (key waits that notice the close button, sound, fatal
// errors). The players' input in a match is in input.h.
#pragma once
#include <atomic>
#include <cstdint>

#include <allegro.h>

#include "catalogue.h"

constexpr int TICKS_PER_SECOND = 60;
constexpr int SCREEN_WIDTH = 640;  // pixels
constexpr int SCREEN_HEIGHT = 480; // pixels

// Ticks since start-up: start_up zeroes it before the timer runs, then only tick_handler advances
// it (tests set it directly).
extern std::atomic<uint32_t> tick_count;
extern int white;        // makecol(255, 255, 255) in the screen's format
extern int black;        // makecol(0, 0, 0)
extern int highlight;    // makecol(255, 255, 192)
extern DATAFILE *assets; // blocks.dat, loaded once, kept to the end

// Set by the window's close button (from the library's own thread) and by SIGTERM, SIGHUP and
// SIGINT; every wait looks at it.
extern std::atomic<bool> close_requested;

void tick_handler();

// Makes white, black and highlight for the current colour depth.
void make_colours();

inline BITMAP *asset_bitmap(AssetEntry entry) { return static_cast<BITMAP *>(assets[entry].dat); }
inline FONT *asset_font(AssetEntry entry) { return static_cast<FONT *>(assets[entry].dat); }
inline MIDI *asset_midi(AssetEntry entry) { return static_cast<MIDI *>(assets[entry].dat); }
inline SAMPLE *asset_sample(AssetEntry entry) { return static_cast<SAMPLE *>(assets[entry].dat); }

// Plays a sample of the catalogue at full volume, unlooped. pan 0..255, frequency 1000 = as
// recorded.
void play_sound(AssetEntry sample, int pan, int frequency);
// Tests observe the sounds through this; null in the game.
extern void (*sound_hook)(AssetEntry sample, int pan, int frequency);
// Stops every sample of the catalogue that is playing.
void stop_sounds();

// Buffered key input for every screen that waits for a key. Each wait polls, so a click on the
// window's close button ends it promptly. The pads count here too: each fresh press on a pad is
// put in the buffer as the key press it stands for (A and Start Return, B and Back Escape, a
// direction its arrow key, any other button a key with no character).
bool key_waiting(); // a key is buffered, or the window was closed
int wait_for_key(); // readkey()'s value; 0 when the window was closed
void flush_keys();  // clear_keybuf(); what the pads hold now is no fresh press either
// Called at the start of every wait_for_key; tests use it to feed scripted presses.
extern void (*before_key_wait)();

// Sleeps about ms milliseconds, in short steps, returning early when the window is closed.
void rest_unless_closed(int ms);

// Says what failed (message box and standard error) and ends the process with status 1.
// before_fatal_exit, when set, runs first, once; a sentence it returns is added on a new line.
[[noreturn]] void fatal_error(const char *what);
// What must happen before a fatal exit (the flow saves the high-score table here); returns null,
// or a sentence saying what it could not do. Null while there is nothing to do.
extern const char *(*before_fatal_exit)();

// The picture every screen composes: 640x480, 16-bit colour (15-bit where the screen itself is
// 640x480 at 15 bits), whatever the real screen is. Drawn into, and read back, in place of
// `screen`; at 640x480 it is the screen itself.
extern BITMAP *frame;
// Puts the finished frame on the screen, every pixel a whole-number square, centred on black, and
// sends it on its way at once; call it after every change to the frame that should show. Without
// a display (unit tests) it does nothing.
void show_frame();
