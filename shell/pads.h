// The pads' mapping, private to the shell (and its tests): what a pad found by the library's
// joystick driver means to the game, read through the library's joystick API alone.
#pragma once
#include <cstdint>

#include "input.h"
#include "system.h"

// The common Xbox-style pad's axes as Linux's joystick API numbers them. The library numbers a
// pad's axes stick by stick, axis by axis, in the device's own order, so these are its numbers
// there too. A pad with fewer axes simply lacks the higher ones.
enum PadAxis : uint8_t {
    PAD_LEFT_X = 0,
    PAD_LEFT_Y = 1,
    PAD_LEFT_TRIGGER = 2,
    PAD_RIGHT_X = 3,
    PAD_RIGHT_Y = 4,
    PAD_RIGHT_TRIGGER = 5,
    PAD_DPAD_X = 6,
    PAD_DPAD_Y = 7
};
// The buttons of that pad, which Linux and DirectInput number alike.
enum PadButton : uint8_t {
    PAD_A = 0,
    PAD_B = 1,
    PAD_X = 2,
    PAD_Y = 3,
    PAD_LB = 4,
    PAD_RB = 5,
    PAD_BACK = 6,
    PAD_START = 7
};

// Where the axes that move the cursor are: PadLayout, in system.h.
// The library's Linux driver pairs the kernel's axes into sticks in order: the PadAxis numbers.
PadLayout linux_pad_layout(const JOYSTICK_INFO &info);
// The library's DirectInput driver (and its WinMM one) makes X, Y and Z one stick, Z being both
// triggers on one axis; it reads no Rx or Ry, so an Xbox-style pad's right stick is not there;
// sliders follow, and the POV hat, which is the d-pad, comes last, as a stick of two digital
// axes at -128, 0 or 128.
PadLayout windows_pad_layout(const JOYSTICK_INFO &info);

// Distance from its rest, on the library's scale of 127 from the centre to an end, beyond which
// an axis counts as pushed: half the way to the end. Less is wobble.
constexpr int PAD_PUSH = 64;

// The rule by which pads take wells. seats[well] is the device (system.h) that plays it, or -1;
// there the devices whose pads are found and still there. A well whose device is not there any
// more loses it. Then each device there without a well, lowest first, takes the well it would
// have had at start-up (its place among the devices there) if no device has that well, else the
// first well none has.
void seat_pads(int8_t seats[MAX_JOYSTICKS], uint32_t there);

// For pads laid out by hand: takes where every axis of every pad is now as its rest, every pad
// as plugged in and playing the well of its own number, and what they hold now as no fresh press.
void note_pads_at_rest();
// -1 or +1 while axis number axis of pad is pushed well below or above its rest, else 0. Always
// 0 for an axis the pad lacks, and for one that rests near an end of its range: a trigger.
int pad_push(int pad, int axis);
bool pad_button(int pad, int button);
// The player's control on pad: the d-pad and the left stick move, A or X swaps, LB or RB raises.
// Its sticks as the system's layout places them.
bool pad_holds(int pad, PlayerKey role);
// The same with the sticks where layout places them.
bool pad_holds_in(const PadLayout &layout, int pad, PlayerKey role);
// Back, which ends a match as Escape does.
bool pad_leaves(int pad);

// Puts each fresh press on any pad into the key buffer as the key press it stands for (see
// key_waiting in shell.h); true when it put one there. Reads the pads first.
bool pad_presses_to_keys();
// Reads the pads and takes what they hold now as seen: no fresh press.
void forget_pad_presses();
