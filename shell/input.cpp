// The players' input: the pads, found and read through the library's joystick API only (so the
// same code serves every system the library has a joystick driver for), and the one place where
// a player's record is filled from the keys and the pad.
#include "pads.h"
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

void note_pads_at_rest() {
    for (bool &pulled_out : gone)
        pulled_out = false;
    for (int pad = 0; pad < num_joysticks; pad++)
        for (int axis = 0; axis < PAD_AXES; axis++) {
            const JOYSTICK_AXIS_INFO *info = pad_axis(pad, axis);
            rest_position[pad][axis] = info ? info->pos : 0;
        }
    forget_pad_presses();
}

void install_pads() {
    // No pad, or no driver for pads: the keyboard plays, as it always has.
    if (install_joystick(JOY_TYPE_AUTODETECT) != 0) return;
    // The driver has read each pad's first state, where its axes stand untouched.
    note_pads_at_rest();
}

void poll_pads() {
    poll_joystick();
    for (int pad = 0; pad < num_joysticks; pad++)
        if (!gone[pad] && !pad_plugged_in(pad)) gone[pad] = true;
}

void read_player_input(uint8_t pad, const uint8_t keys[KEY_ROLE_COUNT], PlayerInput *input) {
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

bool retrace_key_held() { return key[KEY_V]; }
bool every_pass_key_held() { return key[KEY_B]; }
