// The players' input: the pads, found and read through the library's joystick API only (so the
// same code serves every system the library has a joystick driver for), and the one place where
// a player's record is filled from the keys and the pad.
#include <chrono>

#include "input.h"
#include "pads.h"
#include "settings.h"
#include "system.h"

constexpr int PAD_AXES = MAX_JOYSTICK_STICKS * MAX_JOYSTICK_AXIS; // most axes the library keeps
constexpr int DIRECTIONS = 4;                                     // up, down, left, right

static int rest_position[MAX_JOYSTICKS][PAD_AXES]; // on the library's scale, -128..128
// Pads found pulled out: read as holding nothing, even if a device comes back under the name,
// since the library still holds the old one.
static bool gone[MAX_JOYSTICKS];
// Each pad's controls at the last look of the key waits: buttons in bits 0..31, then the four
// directions in the order of PlayerKey.
static uint64_t seen_controls[MAX_JOYSTICKS];
// The system's device each of the library's pads was opened on, and the device that plays each
// well (-1: none). Pads laid out by hand are their own devices and play the well of their number.
static_assert(MAX_JOYSTICKS == 8, "one device and one well for each of the library's pads");
static int8_t device_of[MAX_JOYSTICKS] = {0, 1, 2, 3, 4, 5, 6, 7};
static int8_t well_device[MAX_JOYSTICKS] = {0, 1, 2, 3, 4, 5, 6, 7};
// Devices the driver could not open: not asked for again until they have gone and come back.
static uint32_t unopened;
// Only the driver's own pads are looked for again, not pads laid out by hand.
static bool driver_pads;

// Axis number axis of a pad, counting the library's sticks in order; null when it has fewer.
static const JOYSTICK_AXIS_INFO *pad_axis(int pad, int axis) {
    const JOYSTICK_INFO &info = joy[pad];
    for (int stick = 0; stick < info.num_sticks; stick++) {
        if (axis < info.stick[stick].num_axis) return &info.stick[stick].axis[axis];
        axis -= info.stick[stick].num_axis;
    }
    return nullptr;
}

static bool pad_found(int pad) { return pad >= 0 && pad < num_joysticks && !gone[pad]; }

int pad_push(int pad, int axis) {
    if (!pad_found(pad) || axis < 0 || axis >= PAD_AXES) return 0;
    const JOYSTICK_AXIS_INFO *info = pad_axis(pad, axis);
    int rest = rest_position[pad][axis];
    if (!info || rest > PAD_PUSH || rest < -PAD_PUSH) return 0;
    int moved = info->pos - rest;
    return moved > PAD_PUSH ? 1 : moved < -PAD_PUSH ? -1 : 0;
}

bool pad_button(int pad, int button) {
    return pad_found(pad) && button < joy[pad].num_buttons && joy[pad].button[button].b;
}

// Up and left are the negative ends, as the kernel, DirectInput and the library report them.
bool pad_holds_in(const PadLayout &layout, int pad, PlayerKey role) {
    switch (role) {
    case KEY_ROLE_UP: return pad_push(pad, layout.left_y) < 0 || pad_push(pad, layout.dpad_y) < 0;
    case KEY_ROLE_DOWN: return pad_push(pad, layout.left_y) > 0 || pad_push(pad, layout.dpad_y) > 0;
    case KEY_ROLE_LEFT: return pad_push(pad, layout.left_x) < 0 || pad_push(pad, layout.dpad_x) < 0;
    case KEY_ROLE_RIGHT:
        return pad_push(pad, layout.left_x) > 0 || pad_push(pad, layout.dpad_x) > 0;
    case KEY_ROLE_SWAP: return pad_button(pad, PAD_A) || pad_button(pad, PAD_X);
    case KEY_ROLE_RAISE: return pad_button(pad, PAD_LB) || pad_button(pad, PAD_RB);
    default: return false;
    }
}

bool pad_holds(int pad, PlayerKey role) {
    return pad_found(pad) && pad_holds_in(system_pad_layout(joy[pad]), pad, role);
}

bool pad_leaves(int pad) { return pad_button(pad, PAD_BACK); }

// The library's pad that plays well number well, or -1.
static int pad_of_well(int well) {
    if (well < 0 || well >= MAX_JOYSTICKS || well_device[well] < 0) return -1;
    for (int pad = 0; pad < num_joysticks; pad++)
        if (device_of[pad] == well_device[well] && !gone[pad]) return pad;
    return -1;
}

// The devices of the pads found and still there.
static uint32_t devices_held() {
    uint32_t held = 0;
    for (int pad = 0; pad < num_joysticks; pad++)
        if (!gone[pad]) held |= uint32_t(1) << device_of[pad];
    return held;
}

void seat_pads(int8_t seats[MAX_JOYSTICKS], uint32_t there) {
    for (int well = 0; well < MAX_JOYSTICKS; well++)
        if (seats[well] >= 0 && !(there >> seats[well] & 1)) seats[well] = -1;
    int place = 0; // among the devices there, lowest first: the well it has at start-up
    for (int device = 0; device < MAX_JOYSTICKS; device++) {
        if (!(there >> device & 1)) continue;
        int start_up_well = place++;
        bool seated = false;
        for (int well = 0; well < MAX_JOYSTICKS; well++)
            seated = seated || seats[well] == device;
        if (seated) continue;
        int well = start_up_well;
        if (seats[well] >= 0)
            for (well = 0; well < MAX_JOYSTICKS && seats[well] >= 0; well++) {
            }
        if (well < MAX_JOYSTICKS) seats[well] = int8_t(device);
    }
}

static uint64_t pad_controls(int pad) {
    uint64_t controls = 0;
    if (!pad_found(pad)) return controls;
    for (int button = 0; button < joy[pad].num_buttons; button++)
        if (joy[pad].button[button].b) controls |= uint64_t(1) << button;
    for (int role = 0; role < DIRECTIONS; role++)
        if (pad_holds(pad, PlayerKey(role)))
            controls |= uint64_t(1) << (MAX_JOYSTICK_BUTTONS + role);
    return controls;
}

// The key press a pad control stands for on the screens outside a match. Buttons with no
// meaning of their own give a key with no character: it leaves the title and the table, and the
// menu and the name entry pass over it.
static int key_for_control(int control) {
    static const int direction_keys[DIRECTIONS] = {KEY_UP << 8, KEY_DOWN << 8, KEY_LEFT << 8,
                                                   KEY_RIGHT << 8};
    if (control >= MAX_JOYSTICK_BUTTONS) return direction_keys[control - MAX_JOYSTICK_BUTTONS];
    switch (control) {
    case PAD_A:
    case PAD_START: return KEY_ENTER << 8 | '\r';
    case PAD_B:
    case PAD_BACK: return KEY_ESC << 8 | 27;
    default: return KEY_SPACE << 8;
    }
}

bool pad_presses_to_keys() {
    look_for_pads();
    poll_pads();
    bool pressed = false;
    for (int pad = 0; pad < num_joysticks; pad++) {
        uint64_t now = pad_controls(pad);
        uint64_t fresh = now & ~seen_controls[pad];
        seen_controls[pad] = now;
        for (int control = 0; control < MAX_JOYSTICK_BUTTONS + DIRECTIONS; control++) {
            if (!(fresh >> control & 1)) continue;
            simulate_keypress(key_for_control(control));
            pressed = true;
        }
    }
    return pressed;
}

void forget_pad_presses() {
    poll_pads();
    for (int pad = 0; pad < num_joysticks; pad++)
        seen_controls[pad] = pad_controls(pad);
}

static void note_rest(int pad) {
    for (int axis = 0; axis < PAD_AXES; axis++) {
        const JOYSTICK_AXIS_INFO *info = pad_axis(pad, axis);
        rest_position[pad][axis] = info ? info->pos : 0;
    }
}

void note_pads_at_rest() {
    driver_pads = false;
    for (int pad = 0; pad < MAX_JOYSTICKS; pad++) {
        gone[pad] = false;
        device_of[pad] = well_device[pad] = int8_t(pad);
        if (pad < num_joysticks) note_rest(pad);
    }
    forget_pad_presses();
}

// What is kept of a pad that stays while the driver is installed again: where it rested, and
// what it held at the last look (so that a control held on is no fresh press).
struct KeptPad {
    bool kept;
    int rest[PAD_AXES];
    uint64_t seen;
};

// The driver opened afresh on the devices wanted. The kernel hands every device it opens its
// state as it is, so the pads that stay read on as before.
static void install_for(uint32_t wanted) {
    KeptPad kept[MAX_JOYSTICKS] = {};
    for (int pad = 0; pad < num_joysticks; pad++) {
        if (gone[pad] || !driver_pads) continue;
        KeptPad &keep = kept[device_of[pad]];
        keep.kept = true;
        for (int axis = 0; axis < PAD_AXES; axis++)
            keep.rest[axis] = rest_position[pad][axis];
        keep.seen = seen_controls[pad];
    }
    int8_t opened_on[MAX_JOYSTICKS];
    int found = install_pad_driver(wanted, opened_on);
    driver_pads = true;
    uint32_t opened = 0;
    for (int pad = 0; pad < MAX_JOYSTICKS; pad++) {
        gone[pad] = false;
        device_of[pad] = pad < found ? opened_on[pad] : -1;
        if (pad >= found) continue;
        opened |= uint32_t(1) << device_of[pad];
        const KeptPad &keep = kept[device_of[pad]];
        if (keep.kept) {
            for (int axis = 0; axis < PAD_AXES; axis++)
                rest_position[pad][axis] = keep.rest[axis];
            seen_controls[pad] = keep.seen;
        } else {
            // The driver has read the pad's first state, where its axes stand untouched; what it
            // holds now is no fresh press.
            note_rest(pad);
            seen_controls[pad] = pad_controls(pad);
        }
    }
    unopened |= wanted & ~opened;
    seat_pads(well_device, opened);
}

void install_pads() {
    for (int8_t &device : well_device)
        device = -1;
    uint32_t there = 0;
    for (int device = 0; device < MAX_JOYSTICKS; device++)
        if (pad_device_there(device)) there |= uint32_t(1) << device;
    install_for(there);
}

// Once a second is soon enough for a pad plugged in, and costs a look at each device name.
constexpr std::chrono::milliseconds PAD_LOOK_INTERVAL{1000};

void look_for_pads() {
    static std::chrono::steady_clock::time_point last_look;
    if (!driver_pads) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_look < PAD_LOOK_INTERVAL) return;
    last_look = now;
    poll_pads();
    uint32_t there = 0;
    for (int device = 0; device < MAX_JOYSTICKS; device++)
        if (pad_device_there(device)) there |= uint32_t(1) << device;
    // A device that went and came back may be another.
    unopened &= there;
    uint32_t held = devices_held();
    if (there & ~held & ~unopened) install_for(there & ~unopened);
}

void poll_pads() {
    // Where the input is read, the game's own thread, between ticks: a safe point to follow a
    // change of the keyboard's layout too.
    follow_key_places();
    poll_joystick();
    if (!driver_pads && !joystick_driver) return;
    for (int pad = 0; pad < num_joysticks; pad++)
        if (!gone[pad] && !pad_device_there(device_of[pad])) gone[pad] = true;
}

void read_player_input(uint8_t well, const uint8_t keys[KEY_ROLE_COUNT], PlayerInput *input) {
    int pad = pad_of_well(well);
    for (int role = 0; role < KEY_ROLE_COUNT; role++) {
        bool key_down = keys[role] < KEY_MAX && key[keys[role]];
        input->held[role] = key_down || pad_holds(pad, PlayerKey(role));
        input->pressed[role] = input->held[role] && !input->taken[role];
    }
    input->leave = key[KEY_ESC] || pad_leaves(pad);
}

bool take_press(PlayerInput *input, PlayerKey role) {
    if (!input->held[role]) {
        input->taken[role] = 0;
        return false;
    }
    bool fresh = input->pressed[role];
    input->pressed[role] = 0;
    input->taken[role] = 1;
    return fresh;
}

void take_every_press(PlayerInput *input) {
    for (int role = 0; role < KEY_ROLE_COUNT; role++) {
        input->pressed[role] = 0;
        input->taken[role] = 1;
    }
}

bool retrace_key_held() { return key[KEY_V]; }
bool every_pass_key_held() { return key[KEY_B]; }
