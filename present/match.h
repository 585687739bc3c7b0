// Match presentation, private to present/: the steps of menu_and_match, split so that tests can
// drive the menu, the match set-up and each pass of the loop with their own keys and tick counts.
#pragma once
#include <atomic>
#include <cstdint>

#include <allegro.h>

// Where a match stands while its window has no focus.
enum MatchPause {
    PLAYING,      // the ticks run
    AWAY,         // the window has lost the focus: nothing runs, plays or is drawn
    BACK,         // the focus is back: a key goes on, Escape ends the match
    LEFT_AT_PAUSE // Escape at the pause: the match is over
};

// What one call of menu_and_match owns.
struct MatchRound {
    BITMAP *back_buffer;      // the frame being composed; the wells' views live in it
    BITMAP *match_background; // stretched picture, scan lines and borders
    BITMAP *menu_background;  // stretched picture behind the menu
    uint32_t ticks_done;      // logic ticks run, on the scale of tick_count
    MatchPause pause;
};

// Creates and composes the three bitmaps, plays the menu sound and shows the menu's picture.
void prepare_screens(MatchRound *round);
// Destroys the three bitmaps (match background, back buffer, menu background).
void release_screens(MatchRound *round);

// Waits for menu keys; the number of players of the chosen match, or 0 to leave.
uint8_t run_menu();

// Players, wells, borders, music and the clock for a match of count players.
void start_match(MatchRound *round, uint8_t count);

// One logic step's end: the clock runs down and its sounds play. A top-out stops the clock.
void count_down(bool topped_out);

// One pass of the match loop: every tick that clock has gained over ticks_done, then a frame if a
// tick ran or B is held. While the window has no focus, or the player is not back, a pass of the
// pause instead: no tick, and the ticks that clock gains meanwhile are never run. True when a
// frame was drawn.
bool match_pass(MatchRound *round, const std::atomic<uint32_t> &clock);

// Time is up, a player's last tick held Escape or the pad's Back, Escape ended the pause, or the
// window was closed.
bool match_over(const MatchRound *round);

// Passes until the match is over, resting whenever there was nothing to do: briefly in play,
// longer while the match waits for the player.
void run_match_loop(MatchRound *round, const std::atomic<uint32_t> &clock);

// Results, pause, score entry and table; then everything the match made is released.
void end_match(MatchRound *round);
