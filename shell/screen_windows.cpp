// The screen under Windows: the desktop's work area for the window. The library's DirectX
// drivers take lines written between acquire_bitmap and release_bitmap as they are.
#include <allegro.h>
// After allegro.h, which it needs.
#include <winalleg.h>

#include "screen.h"

bool monitor_size(int *width, int *height) { return get_desktop_resolution(width, height) == 0; }

// The library's DirectX full-screen driver, at the mode the desktop is in already.
bool open_full_screen(int width, int height) {
    return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
}

bool open_window(int width, int height) {
    return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
}

bool window_room(int *width, int *height) {
    RECT area;
    if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0)) return false;
    // The window's frame and title bar come on top of its picture.
    RECT outside = {0, 0, 0, 0};
    AdjustWindowRect(&outside, WS_OVERLAPPEDWINDOW, FALSE);
    *width = (area.right - area.left) - (outside.right - outside.left);
    *height = (area.bottom - area.top) - (outside.bottom - outside.top);
    return true;
}

void begin_screen_writes() {}

void end_screen_writes(int, int, int, int) {}

void flush_screen() {}
