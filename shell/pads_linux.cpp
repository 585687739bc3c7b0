// Pads on Linux: which joystick devices are there, and the library's driver opened on them.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pads.h"
#include "system.h"

// Where the library's driver looks for device number device (its joy_init): [joystick]
// joystick_device_N, joystick_device for the first, else /dev/input/jsN or /dev/jsN.
static std::string device_path(int device) {
    char name[32];
    snprintf(name, sizeof name, "joystick_device_%d", device);
    const char *configured = get_config_string("joystick", name, nullptr);
    if (!configured && device == 0)
        configured = get_config_string("joystick", "joystick_device", nullptr);
    if (configured) return configured;
    char path[32];
    snprintf(path, sizeof path, "/dev/input/js%d", device);
    if (access(path, F_OK) == 0) return path;
    snprintf(path, sizeof path, "/dev/js%d", device);
    return path;
}

// A device node the game may not read is no pad of its own.
bool pad_device_there(int device) { return access(device_path(device).c_str(), R_OK) == 0; }

// The driver opens joystick_device_0, _1, ... and stops at the first it cannot open, so naming
// the devices wanted in order, then one that cannot be there, opens exactly those, gaps left
// out. The names are given through a hook on the section for the time of the install only; the
// section's other entries (the throttle axes, a saved joystick type) are answered as they were.
static const char NO_DEVICE[] = "/dev/null/no-pad";
static std::string wanted_paths[MAX_JOYSTICKS + 1];
static const char *const KEPT_NAMES[] = {
    "joytype",         "throttle_axis",   "throttle_axis_0", "throttle_axis_1", "throttle_axis_2",
    "throttle_axis_3", "throttle_axis_4", "throttle_axis_5", "throttle_axis_6", "throttle_axis_7"};
static std::string kept_values[sizeof KEPT_NAMES / sizeof KEPT_NAMES[0]];

static const char *joystick_entry(const char *name, const char *otherwise) {
    int number, used = 0;
    if (sscanf(name, "joystick_device_%d%n", &number, &used) == 1 && name[used] == '\0' &&
        number >= 0 && number <= MAX_JOYSTICKS)
        return wanted_paths[number].empty() ? otherwise : wanted_paths[number].c_str();
    for (size_t kept = 0; kept < sizeof KEPT_NAMES / sizeof KEPT_NAMES[0]; kept++)
        if (std::string(name) == KEPT_NAMES[kept])
            return kept_values[kept].empty() ? otherwise : kept_values[kept].c_str();
    return otherwise;
}

int install_pad_driver(uint32_t devices, int8_t device_of[MAX_JOYSTICKS]) {
    int count = 0;
    for (int device = 0; device < MAX_JOYSTICKS; device++) {
        if (!(devices >> device & 1)) continue;
        wanted_paths[count] = device_path(device);
        device_of[count++] = int8_t(device);
    }
    for (int rest = count; rest <= MAX_JOYSTICKS; rest++)
        wanted_paths[rest] = rest == count ? NO_DEVICE : "";
    for (size_t kept = 0; kept < sizeof KEPT_NAMES / sizeof KEPT_NAMES[0]; kept++) {
        const char *value = get_config_string("joystick", KEPT_NAMES[kept], nullptr);
        kept_values[kept] = value ? value : "";
    }
    remove_joystick();
    hook_config_section("joystick", nullptr, joystick_entry, nullptr);
    // No pad, or no driver for pads: the keyboard alone plays.
    int found = install_joystick(JOY_TYPE_AUTODETECT) == 0 ? num_joysticks : 0;
    hook_config_section("joystick", nullptr, nullptr, nullptr);
    return found;
}

PadLayout system_pad_layout(const JOYSTICK_INFO &info) { return linux_pad_layout(info); }
