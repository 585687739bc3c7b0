// Stand-in pads for the whole-program tests and benchmarks: FIFOs the test writes the kernel's
// joystick events into, which a program started with stand_in_environment() takes for
// /dev/input/js0, js1, ... through the small preloaded library pad_stand_in.c. Knows nothing of
// the game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StandInPad {
    std::string path; // the FIFO
    int axes = 0;
    int buttons = 0;
    int fd = -1; // the writing end; -1 once pulled out
};

// Rest positions of the common Xbox-style pad (8 axes): the triggers, 2 and 5, rest at one end.
extern const std::vector<int> XBOX_REST;

// Makes the FIFO at path, opens its writing end and writes what the kernel reports first to a
// program that opens a pad: every axis where it rests (rest[i], 0 past its end) and every button
// up. False when any of that fails.
bool plug_in(StandInPad *pad, const std::string &path, int axes, int buttons,
             const std::vector<int> &rest = {});
// One event as the kernel sends it; value -32767..32767 for an axis. False when it was not written.
bool move_axis(const StandInPad &pad, int axis, int value);
bool set_button(const StandInPad &pad, int button, bool down);
// A press as a player makes it: down, held_ms, up (or back to 0), then settle_ms. What the press
// leads to is for the caller to wait for.
void press_button(const StandInPad &pad, int button, int held_ms = 150, int settle_ms = 0);
void push_axis(const StandInPad &pad, int axis, int value, int held_ms = 150, int settle_ms = 0);
// Waits up to within_ms until the program has read everything written to the pad so far, as one
// that has just found the pad has read its first state; how long that took in *took_ms. False
// when the time ran out.
bool wait_until_read(const StandInPad &pad, int within_ms, int64_t *took_ms = nullptr);
// Closes the writing end and removes the FIFO: the program's next read fails with ENODEV and the
// device is not found any more, as for a pad pulled out.
void pull_out(StandInPad *pad);
// Environment entries ("NAME=value") for a program that is to find these pads, in this order, as
// its joystick devices, and no other.
std::vector<std::string> stand_in_environment(const std::vector<StandInPad> &pads);
