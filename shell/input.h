// The players' input in a match: one record per player per tick, filled in one place from every
// source (the player's keys and the player's pad); the well reads only the record.
#pragma once
#include <cstdint>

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
// Reads every pad's state once, and follows a change of the keyboard's layout; the well does it
// at the start of each tick.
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
// Takes every control's press, fresh or not: what is held now counts only once let go.
void take_every_press(PlayerInput *input);

// The developer's keys in a match: V waits for the retrace before each frame, B draws a frame in
// every pass of the loop, with or without a tick.
bool retrace_key_held();
bool every_pass_key_held();
