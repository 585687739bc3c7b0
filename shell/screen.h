// The screen behind the frame, private to the shell: where the 640x480 picture sits on a screen
// of any size, and the frame made for it.
#pragma once
#include "system.h"

// How the frame sits on the screen: a width x height picture with its top-left pixel at (left,
// top), black all round. At a whole scale every frame pixel is a scale x scale block; at a
// fraction each screen pixel mixes the frame pixels it covers.
struct Placement {
    int scale;  // the whole number, or 0 when the picture is scaled by a fraction or not at all
    int left;   // pixels from the screen's left edge
    int top;    // pixels from the screen's top edge
    int width;  // pixels; 0 when the frame does not fit at all
    int height; // pixels
};

// Where the frame sits in width x height. The largest whole scale that fits, where it covers at
// least 85 % of the side that limits it; elsewhere the 4:3 picture that fills that side, scaled by
// a fraction. With whole_numbers_only, the largest whole scale always. Centred either way; the
// frame does not fit below 640x480 (a fraction below 1 would mix more pixels than the filter does).
Placement place_frame(int width, int height, bool whole_numbers_only);

// Sets up the screen and the frame: full screen over the game's monitor at its size and the
// desktop's colour depth, or, when the library's settings choose a windowed driver, a window of
// the picture's size as place_frame puts it in the room window_room gives on the monitor's share
// of the work area. When neither can be had, 640x480 in 16-bit colour, then 15-bit; without that
// the program ends with its message.
void open_screen();
// The frame for the screen the library has open, and where it sits there; open_screen calls it
// once the mode is set (tests, on a screen in memory). A frame made before is freed.
void make_frame();
// The part of the screen that shows is now width x height from its top-left corner (the window
// was given another size): the frame is placed again there, and the next show_frame copies it
// whole, on black. Nothing when the screen is the frame.
void fit_frame(int width, int height);
// The library calls this when the program is switched back to, and its screen may have lost what
// it showed: the next show_frame copies the whole frame.
void screen_came_back();

// What differs by system (full screen, the window's room on the work area, writing rows straight to
// the screen, sending them) is in system.h.
