// Pads on Windows.
#include "pads.h"
#include "system.h"

// The library's DirectInput driver tells nothing of a device until it is installed again, and
// was not tried with a pad pulled out: the pads it found are taken as there.
bool pad_device_there(int device) { return device < num_joysticks; }

int install_pad_driver(uint32_t, int8_t device_of[MAX_JOYSTICKS]) {
    remove_joystick();
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return 0;
    for (int pad = 0; pad < num_joysticks; pad++)
        device_of[pad] = int8_t(pad);
    return num_joysticks;
}

PadLayout system_pad_layout(const JOYSTICK_INFO &info) { return windows_pad_layout(info); }
