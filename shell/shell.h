// Game shell: what start-up makes for everyone else (tick counter, colours, assets) and the
// few services every screen shares (the players' input from keys and pads, key waits that notice
// the close button, sound, fatal errors).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include <allegro.h>

#include "catalogue.h"
#include "system.h" // file_to_disk, replace_file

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

// The players' input in a match: one record per player per tick, filled in one place from every
// source (the player's keys and the player's pad); the well reads only the record.

// Order of a player's controls, in Player::keys and PlayerInput::held.
enum PlayerKey {
    KEY_ROLE_UP,
    KEY_ROLE_DOWN,
    KEY_ROLE_LEFT,
    KEY_ROLE_RIGHT,
    KEY_ROLE_SWAP,
    KEY_ROLE_RAISE,
    KEY_ROLE_COUNT
};

// A press is fresh from the tick it is found down until take_press takes it. Once taken, the
// control must be seen up by take_press before its next press is fresh: a control the well did
// not look at while it was up keeps its taken press.
struct PlayerInput {
    uint8_t held[KEY_ROLE_COUNT];    // 1 while the control's key or the player's pad has it down
    uint8_t pressed[KEY_ROLE_COUNT]; // 1 while held with a press not yet taken
    uint8_t taken[KEY_ROLE_COUNT];   // 1 once a press is taken, until a take finds the control up
    uint8_t leave;                   // 1 while Escape or the pad's Back is down: the match ends
};

// Finds the pads through the library's joystick driver; call after the keyboard. Without a pad
// nothing changes and nothing is said. Where each axis rests when its pad is found is its centre
// from then on. Pad 1 plays the only player, or the left well; pad 2 the right well.
void install_pads();
// Reads every pad's state once; the well does it at the start of each tick.
void poll_pads();
// Looks, at most once a second, for pads plugged in since, and installs the library's driver
// again when there is one; call it between ticks. The key waits call it themselves. A new pad
// takes the well it would have had at start-up if no pad plays that well, else the first well
// that none plays.
void look_for_pads();
// Fills one player's record for this tick from keys (the player's scancodes in PlayerKey order)
// and the pad of well number well (0 is the only player's, or the left), as poll_pads last read
// it. The record carries what was taken over from the last tick: start a match's records zeroed.
void read_player_input(uint8_t well, const uint8_t keys[KEY_ROLE_COUNT], PlayerInput *input);
// True when the control has a fresh press, which it then no longer has; a control found up is
// ready for its next press.
bool take_press(PlayerInput *input, PlayerKey role);

// The developer's keys in a match: V waits for the retrace before each frame, B draws a frame in
// every pass of the loop, with or without a tick.
bool retrace_key_held();
bool every_pass_key_held();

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
