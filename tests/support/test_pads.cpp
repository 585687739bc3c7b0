// Pads without a device, in the library's own joystick structures.
#include "test_pads.h"

#include <allegro.h>

#include <cstring>

void lay_out_test_pad(int pad, int axes, int buttons) {
    JOYSTICK_INFO &info = joy[pad];
    memset(&info, 0, sizeof info);
    info.flags = JOYFLAG_ANALOGUE;
    int stick = 0;
    // The body advances axis by what each stick takes, so 5 axes give sticks of 2, 2 and 1.
    for (int axis = 0; axis < axes && stick < MAX_JOYSTICK_STICKS; stick++) {
        bool lone = axis == axes - 1;
        info.stick[stick].flags = JOYFLAG_ANALOGUE | (lone ? JOYFLAG_UNSIGNED : JOYFLAG_SIGNED);
        info.stick[stick].num_axis = lone ? 1 : 2;
        axis += info.stick[stick].num_axis;
    }
    info.num_sticks = stick;
    info.num_buttons = buttons;
    // The count only grows here: laying out pad 0 after pad 1 keeps it at 2.
    if (num_joysticks <= pad) num_joysticks = pad + 1;
}

void lay_out_xbox_pad(int pad) {
    lay_out_test_pad(pad, 8, 11);
    // Must follow the layout, which zeroes every position; axis 5 lands on stick 2, axis 1.
    set_test_axis(pad, 2, -32767);
    set_test_axis(pad, 5, -32767);
}

void set_test_axis(int pad, int axis, int value) {
    // Sticks of two axes come first, so the stick is axis / 2 whatever the count.
    JOYSTICK_AXIS_INFO &info = joy[pad].stick[axis / 2].axis[axis % 2];
    info.pos = value * 127 / 32767;
    // Both flags are rewritten on each call, so a return to 0 releases the direction; exactly 8192
    // or -8192 sets neither.
    info.d1 = value < -8192;
    info.d2 = value > 8192;
}

void set_test_button(int pad, int button, bool down) { joy[pad].button[button].b = down; }

void remove_test_pads() {
    memset(joy, 0, sizeof(JOYSTICK_INFO) * MAX_JOYSTICKS);
    num_joysticks = 0;
}
