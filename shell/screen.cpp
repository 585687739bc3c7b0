// The frame every screen composes and its one copy to the real screen: the screen's size and
// depth, the whole-number scale, and the scaled copy of the rows that changed.
#include "screen.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shell.h"

BITMAP *frame;

static Placement placement;             // where the frame sits on the screen
static BITMAP *own_frame;               // frame, when it is not the screen itself
static BITMAP *shown;                   // the frame as last put on the screen, to find what changed
static std::vector<uint32_t> on_screen; // a frame pixel's value in the screen's format
static std::vector<uint8_t> scaled_row; // one row of the frame, widened, in the screen's format

static int bytes_per_pixel(int depth) { return (depth + 7) / 8; }

// Set when the screen may have lost what it showed (a full-screen program switched back to on
// Windows gets its screen back empty): the next frame goes to it whole. The library calls the
// setter from its own thread.
static std::atomic<bool> copy_whole{false};
void screen_came_back() { copy_whole = true; }

Placement place_frame(int width, int height) {
    int scale = width / SCREEN_WIDTH < height / SCREEN_HEIGHT ? width / SCREEN_WIDTH
                                                              : height / SCREEN_HEIGHT;
    if (scale < 1) return {0, 0, 0};
    return {scale, (width - SCREEN_WIDTH * scale) / 2, (height - SCREEN_HEIGHT * scale) / 2};
}

// The first graphics driver that the library's settings name for a screen of this size and
// depth in one family of entries (gfx_card, then gfx_cardw), in the order the library itself
// reads them; 0 when they name none.
static int configured_driver(const char *family, int width, int height, int depth) {
    char key[64];
    snprintf(key, sizeof key, "%s_%dx%dx%d", family, width, height, depth);
    int card = get_config_id("graphics", key, 0);
    snprintf(key, sizeof key, "%s_%dbpp", family, depth);
    if (!card) card = get_config_id("graphics", key, 0);
    if (!card) card = get_config_id("graphics", family, 0);
    snprintf(key, sizeof key, "%s1", family);
    if (!card) card = get_config_id("graphics", key, 0);
    return card;
}

// Whether the library's settings ask for one of its windowed drivers.
static bool window_chosen(int width, int height, int depth) {
    int card = configured_driver("gfx_card", width, height, depth);
    if (!card) card = configured_driver("gfx_cardw", width, height, depth);
    if (!card || !system_driver || !system_driver->gfx_drivers) return false;
    for (_DRIVER_INFO *entry = system_driver->gfx_drivers(); entry->driver; entry++)
        if (entry->id == card) return static_cast<GFX_DRIVER *>(entry->driver)->windowed;
    return false;
}

// A screen at the desktop's depth, full screen at the desktop's size or a window that fits; false
// when the desktop's size cannot be had or the library cannot make that screen.
static bool open_desktop_screen() {
    int width, height;
    if (get_desktop_resolution(&width, &height) != 0 || width < SCREEN_WIDTH ||
        height < SCREEN_HEIGHT)
        return false;
    int depth = desktop_color_depth();
    // At 8 bits the library's driver converts anyway; it does that best from 16.
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) depth = 16;
    bool window = window_chosen(width, height, depth);
    if (window) {
        int room_width = width, room_height = height;
        if (!window_room(&room_width, &room_height)) return false;
        Placement fit = place_frame(room_width, room_height);
        if (fit.scale == 0) fit.scale = 1;
        width = SCREEN_WIDTH * fit.scale;
        height = SCREEN_HEIGHT * fit.scale;
    }
    set_color_depth(depth);
    // A full-screen driver the player's settings name is theirs to have.
    if (!window && !configured_driver("gfx_card", width, height, depth))
        return open_full_screen(width, height);
    return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
}

// Every frame pixel's value on the screen, through the colour it stands for.
static void make_colour_table() {
    int from = bitmap_color_depth(frame), to = bitmap_color_depth(screen);
    on_screen.resize(1 << 16);
    for (int c = 0; c < 1 << 16; c++)
        on_screen[c] =
            makecol_depth(to, getr_depth(from, c), getg_depth(from, c), getb_depth(from, c));
}

// At 640x480 and the frame's depth the screen is the frame, as before; anywhere else the frame is
// a bitmap of its own at 16 bits, whatever the screen's depth, so that pictures and colours made
// from then on are 16-bit too.
void make_frame() {
    if (own_frame) {
        destroy_bitmap(own_frame);
        destroy_bitmap(shown);
        own_frame = shown = nullptr;
    }
    int depth = bitmap_color_depth(screen);
    if (SCREEN_W == SCREEN_WIDTH && SCREEN_H == SCREEN_HEIGHT && (depth == 15 || depth == 16)) {
        frame = screen;
        return;
    }
    set_color_depth(16);
    frame = own_frame = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    shown = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!frame || !shown) fatal_error("StackSwap has not enough memory for its picture.");
    clear_bitmap(frame);
    clear_bitmap(shown);
    make_colour_table();
    set_display_switch_callback(SWITCH_IN, screen_came_back);
    fit_frame(SCREEN_W, SCREEN_H);
}

void fit_frame(int width, int height) {
    if (!own_frame) return;
    placement = place_frame(width, height);
    scaled_row.resize(size_t(SCREEN_WIDTH) * placement.scale *
                      bytes_per_pixel(bitmap_color_depth(screen)));
    copy_whole = true;
}

void open_screen() {
    if (!open_desktop_screen()) {
        set_color_depth(16);
        if (set_gfx_mode(GFX_AUTODETECT, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0) {
            set_color_depth(15);
            if (set_gfx_mode(GFX_AUTODETECT, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0)
                fatal_error("StackSwap cannot set a 640x480 screen mode in 16- or 15-bit colour.");
        }
    }
    make_frame();
}

// One row of the frame, each pixel scale times over, in the screen's format of bytes bytes a
// pixel.
template <int bytes> static void widen_row(const uint16_t *from, uint8_t *to, int scale) {
    for (int x = 0; x < SCREEN_WIDTH; x++) {
        uint32_t value = on_screen[from[x]];
        for (int i = 0; i < scale; i++, to += bytes)
            memcpy(to, &value, bytes); // little-endian: the low bytes are the pixel
    }
}

static void widen(const uint16_t *from, uint8_t *to, int bytes, int scale) {
    switch (bytes) {
    case 2: widen_row<2>(from, to, scale); break;
    case 3: widen_row<3>(from, to, scale); break;
    default: widen_row<4>(from, to, scale); break;
    }
}

// The rows of the frame that differ from what the screen shows, each widened once and written
// scale times; the rectangle they span is sent to the display as one.
static void copy_changed_rows() {
    const size_t row_bytes = SCREEN_WIDTH * sizeof(uint16_t);
    const int scale = placement.scale;
    const int bytes = bytes_per_pixel(bitmap_color_depth(screen));
    const size_t line_bytes = scaled_row.size();
    int first = -1, last = -1;
    bool whole = copy_whole.exchange(false);
    if (whole) clear_to_color(screen, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    acquire_bitmap(screen);
    begin_screen_writes();
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        if (!whole && memcmp(frame->line[y], shown->line[y], row_bytes) == 0) continue;
        if (first < 0) first = y;
        last = y;
        widen(reinterpret_cast<const uint16_t *>(frame->line[y]), scaled_row.data(), bytes, scale);
        for (int i = 0; i < scale; i++) {
            uintptr_t line = bmp_write_line(screen, placement.top + y * scale + i);
            memcpy(reinterpret_cast<uint8_t *>(line) + placement.left * bytes, scaled_row.data(),
                   line_bytes);
        }
        memcpy(shown->line[y], frame->line[y], row_bytes);
    }
    bmp_unwrite_line(screen);
    if (first >= 0)
        end_screen_writes(placement.left, placement.top + first * scale, SCREEN_WIDTH * scale,
                          (last - first + 1) * scale);
    else
        end_screen_writes(0, 0, 0, 0);
    release_bitmap(screen);
}

void show_frame() {
    if (frame && screen && frame != screen) copy_changed_rows();
    flush_screen();
}
