// Pads on Linux: whether a pad's device is still there.
#include <unistd.h>

#include <cstdio>

#include "pads.h"
#include "system.h"

// A pad's device node goes when the pad is pulled out: look where the library's driver opened it
// (its joy_init: [joystick] joystick_device_N, joystick_device for the first, else
// /dev/input/jsN or /dev/jsN). Only its driver is asked about; pads laid out by hand, as the
// unit tests do, are always there.
bool pad_plugged_in(int pad) {
    if (!joystick_driver || joystick_driver->id != JOY_TYPE_LINUX_ANALOGUE) return true;
    char name[32];
    snprintf(name, sizeof name, "joystick_device_%d", pad);
    const char *device = get_config_string("joystick", name, nullptr);
    if (!device && pad == 0) device = get_config_string("joystick", "joystick_device", nullptr);
    if (device) return access(device, F_OK) == 0;
    for (const char *pattern : {"/dev/input/js%d", "/dev/js%d"}) {
        char path[32];
        snprintf(path, sizeof path, pattern, pad);
        if (access(path, F_OK) == 0) return true;
    }
    return false;
}

PadLayout system_pad_layout(const JOYSTICK_INFO &info) { return linux_pad_layout(info); }
