// Pads on Windows.
#include "pads.h"
#include "system.h"

// Not known here: the library's Windows driver was not tried with a pad pulled out.
bool pad_plugged_in(int) { return true; }

PadLayout system_pad_layout(const JOYSTICK_INFO &info) { return windows_pad_layout(info); }
