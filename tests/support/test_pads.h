// Pads without a device: the library's joystick structures filled by hand, laid out as its Linux
// driver lays out a device with that many axes and buttons (src/linux/ljoy.c): the axes paired
// into sticks in order, a lone last axis a stick of its own. Axis values are given in the
// kernel's units (-32767..32767) and scaled as the driver scales them.
#pragma once

// Pad number pad with every axis at 0 and every button up; num_joysticks grows to take it.
void lay_out_test_pad(int pad, int axes, int buttons);
// The common Xbox-style pad at rest: 8 axes with the triggers (2 and 5) at -32767, 11 buttons.
void lay_out_xbox_pad(int pad);
void set_test_axis(int pad, int axis, int value);
void set_test_button(int pad, int button, bool down);
// No pads any more: num_joysticks 0, every structure cleared.
void remove_test_pads();
