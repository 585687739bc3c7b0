// Where each system's joystick driver in the library puts an Xbox-style pad's sticks. Both are
// built everywhere, so that the tests check each; the build gives the game its own system's.
#include "pads.h"

PadLayout linux_pad_layout(const JOYSTICK_INFO &) {
    return {PAD_LEFT_X, PAD_LEFT_Y, PAD_DPAD_X, PAD_DPAD_Y};
}

// The driver's hat is its only stick without JOYFLAG_ANALOGUE (src/win/wjoyhelp.c,
// win_add_joystick).
PadLayout windows_pad_layout(const JOYSTICK_INFO &info) {
    PadLayout layout = {-1, -1, -1, -1};
    if (info.num_sticks > 0 && info.stick[0].num_axis >= 2) {
        layout.left_x = 0;
        layout.left_y = 1;
    }
    int first_axis = 0;
    for (int stick = 0; stick < info.num_sticks; stick++) {
        const JOYSTICK_STICK_INFO &hat = info.stick[stick];
        if (stick == info.num_sticks - 1 && hat.num_axis == 2 && !(hat.flags & JOYFLAG_ANALOGUE)) {
            layout.dpad_x = first_axis;
            layout.dpad_y = first_axis + 1;
        }
        first_axis += hat.num_axis;
    }
    return layout;
}
