// The screen under Windows: full screen as a borderless window over the monitor the game starts
// on, and that monitor's work area for the window. The library's DirectX drivers take lines
// written between acquire_bitmap and release_bitmap as they are.
#include <allegro.h>
// After allegro.h, which it needs.
#include <winalleg.h>

#include "screen.h"

// The library's windowed DirectDraw driver makes screens only of a width that is a multiple of 4
// (its colour conversion works in 4-pixel groups), and moves its window to a multiple of 4.
static int driver_width(int width) { return (width + 3) / 4 * 4; }

// The monitor under the pointer when first asked, else the primary one.
static HMONITOR game_monitor() {
    static HMONITOR chosen = nullptr;
    if (!chosen) {
        POINT at = {0, 0};
        GetCursorPos(&at);
        chosen = MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY);
    }
    return chosen;
}

// The game's monitor, whole, or its work area (less the taskbar); false when Windows cannot say.
static bool monitor_area(RECT *area, bool work_area) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(game_monitor(), &info)) return false;
    *area = work_area ? info.rcWork : info.rcMonitor;
    return true;
}

bool monitor_size(int *width, int *height) {
    RECT area;
    if (!monitor_area(&area, false)) return get_desktop_resolution(width, height) == 0;
    *width = area.right - area.left;
    *height = area.bottom - area.top;
    return true;
}

// The part of a full-screen window that the monitor shows, when the window is wider; placed
// again at the next frame.
static int shown_width, shown_height; // pixels; 0 once placed

// Full screen is the library's windowed DirectDraw driver in a window without frame or title bar
// that covers the monitor, as today's games do: switching away and back is instant, nothing the
// screen showed is lost, the mode is never touched, and another monitor stays the desktop's. The
// library's full-screen driver takes the primary monitor alone, in DirectDraw's exclusive mode,
// and gives its picture up at every switch.
bool open_full_screen(int width, int height) {
    RECT monitor;
    HWND window = win_get_window();
    if (!monitor_area(&monitor, false) || !window)
        return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
    LONG framed = GetWindowLong(window, GWL_STYLE);
    // The driver sizes the window's inside to the screen, with no frame round it for this style.
    SetWindowLong(window, GWL_STYLE, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
    int drawn = driver_width(width);
    if (set_gfx_mode(GFX_DIRECTX_WIN, drawn, height, 0, 0) != 0) {
        SetWindowLong(window, GWL_STYLE, framed);
        return false;
    }
    // Exactly over the monitor, whatever the screen's width: Windows keeps the taskbar below a
    // window that covers its monitor, and DirectDraw copies nothing that reaches past the
    // desktop's edge (Wine), so the last columns of a wider screen stay unshown.
    SetWindowPos(window, HWND_TOP, monitor.left, monitor.top, width, height,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    if (drawn != width) {
        shown_width = width;
        shown_height = height;
    }
    return true;
}

// The window at the size asked (its width made a multiple of 4, the picture placed in the
// middle), centred in the game's monitor's work area.
bool open_window(int width, int height) {
    if (set_gfx_mode(GFX_AUTODETECT, driver_width(width), height, 0, 0) != 0) return false;
    RECT area, outside;
    HWND window = win_get_window();
    if (window && monitor_area(&area, true) && GetWindowRect(window, &outside)) {
        int x = area.left + (area.right - area.left - (outside.right - outside.left)) / 2;
        int y = area.top + (area.bottom - area.top - (outside.bottom - outside.top)) / 2;
        SetWindowPos(window, nullptr, x < area.left ? area.left : x, y < area.top ? area.top : y, 0,
                     0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return true;
}

bool window_room(int *width, int *height) {
    RECT area;
    if (!monitor_area(&area, true) && !SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0))
        return false;
    // The window's frame and title bar come on top of its picture.
    RECT outside = {0, 0, 0, 0};
    AdjustWindowRect(&outside, WS_OVERLAPPEDWINDOW, FALSE);
    *width = (area.right - area.left) - (outside.right - outside.left);
    *height = (area.bottom - area.top) - (outside.bottom - outside.top);
    return true;
}

void begin_screen_writes() {}

void end_screen_writes(int, int, int, int) {}

void flush_screen() {
    if (shown_width > 0) {
        fit_frame(shown_width, shown_height);
        shown_width = shown_height = 0;
    }
}
