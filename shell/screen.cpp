// The frame every screen composes and its one copy to the real screen: the screen's size and
// depth, where the picture sits, and the scaled copy of the rows that changed, by a whole number
// or through a filter at a fraction.
#include "screen.h"

#include <algorithm>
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

// At a fraction, each screen pixel mixes two neighbouring frame pixels each way, weighted by how
// much of it each covers. Colours are mixed 8 bits a channel, a byte each: in the screen's own
// order at 24 and 32 bits, as 0x00RRGGBB for 15 and 16.
constexpr int WHOLE_WEIGHT = 256;
struct Tap {
    uint16_t from;   // the first frame pixel the screen pixel covers
    uint16_t weight; // its share, of WHOLE_WEIGHT; the next frame pixel has the rest
};
static std::vector<Tap> column_taps;     // for each column of the picture on the screen
static std::vector<uint8_t> column_rest; // the next frame pixel's share, once for each byte of
                                         // each column's colour: mixed a byte at a time
static std::vector<Tap> row_taps;        // for each row of the picture
static std::vector<uint32_t> frame_rgb;  // a frame pixel's colour to mix
static uint32_t red_on_screen[256];      // a channel's value in the screen's format
static uint32_t green_on_screen[256];    //
static uint32_t blue_on_screen[256];     //
static bool mixed_is_screen_format;      // the mixed colours are the screen's pixels already
static std::vector<uint32_t> wide_rows;  // each frame row mixed to the picture's width
static std::vector<uint32_t> mixed_row;  // one row of the picture, mixed from two wide rows
static std::vector<uint32_t> first_pixels, next_pixels; // a frame row's two pixels per column
static std::vector<uint8_t> row_changed;                // for each frame row, in the copy under way

// The picture covers at least this share of the side that limits it at a whole scale, or it is
// scaled by a fraction that fills that side.
constexpr int WHOLE_SCALE_COVERS_PCT = 85;

static int bytes_per_pixel(int depth) { return (depth + 7) / 8; }

// Set when the screen may have lost what it showed (a full-screen program switched back to on
// Windows gets its screen back empty): the next frame goes to it whole. The library calls the
// setter from its own thread.
static std::atomic<bool> copy_whole{false};
void screen_came_back() { copy_whole = true; }

Placement place_frame(int width, int height, bool whole_numbers_only) {
    int scale = std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT);
    // The 4:3 picture that fills the side that limits it, to the nearest pixel.
    int fill_width = width, fill_height = height;
    if (width * SCREEN_HEIGHT > height * SCREEN_WIDTH)
        fill_width = (2 * height * SCREEN_WIDTH + SCREEN_HEIGHT) / (2 * SCREEN_HEIGHT);
    else
        fill_height = (2 * width * SCREEN_HEIGHT + SCREEN_WIDTH) / (2 * SCREEN_WIDTH);
    if (scale >= 1 && (whole_numbers_only ||
                       100 * SCREEN_HEIGHT * scale >= WHOLE_SCALE_COVERS_PCT * fill_height)) {
        int w = SCREEN_WIDTH * scale, h = SCREEN_HEIGHT * scale;
        return {scale, (width - w) / 2, (height - h) / 2, w, h};
    }
    if (whole_numbers_only || fill_height < SCREEN_HEIGHT) return {0, 0, 0, 0, 0};
    return {0, (width - fill_width) / 2, (height - fill_height) / 2, fill_width, fill_height};
}

// The player's settings may ask for whole numbers only: [stackswap] scale = whole.
static bool whole_numbers_only() {
    const char *scale = get_config_string("stackswap", "scale", "fill");
    if (ustricmp(scale, "whole") == 0) return true;
    if (ustricmp(scale, "fill") != 0)
        fprintf(stderr,
                "StackSwap: the setting scale = %s in [stackswap] is neither fill nor whole; the "
                "picture fills the screen.\n",
                scale);
    return false;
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

// A screen at the desktop's depth, full screen at its monitor's size or a window that fits; false
// when the monitor's size cannot be had or the library cannot make that screen.
static bool open_desktop_screen() {
    int width, height;
    if (!monitor_size(&width, &height) || width < SCREEN_WIDTH || height < SCREEN_HEIGHT)
        return false;
    int depth = desktop_color_depth();
    // At 8 bits the library's driver converts anyway; it does that best from 16.
    if (depth != 15 && depth != 16 && depth != 24 && depth != 32) depth = 16;
    bool window = window_chosen(width, height, depth);
    if (window) {
        int room_width = width, room_height = height;
        if (!window_room(&room_width, &room_height)) return false;
        Placement fit = place_frame(room_width, room_height, whole_numbers_only());
        width = std::max(fit.width, SCREEN_WIDTH);
        height = std::max(fit.height, SCREEN_HEIGHT);
    }
    set_color_depth(depth);
    // A full-screen driver the player's settings name is theirs to have.
    if (!window && !configured_driver("gfx_card", width, height, depth))
        return open_full_screen(width, height);
    if (window) return open_window(width, height);
    return set_gfx_mode(GFX_AUTODETECT, width, height, 0, 0) == 0;
}

// Whether the screen's pixels at depth have each channel in a byte of its own: then the filter
// mixes them as they are, a byte at a time.
static bool channels_in_bytes(int depth) {
    if (depth != 24 && depth != 32) return false;
    for (uint32_t channel :
         {uint32_t(makecol_depth(depth, 255, 0, 0)), uint32_t(makecol_depth(depth, 0, 255, 0)),
          uint32_t(makecol_depth(depth, 0, 0, 255))})
        if (channel != 0xff && channel != 0xff00 && channel != 0xff0000) return false;
    return true;
}

// Every frame pixel's value on the screen, through the colour it stands for; and, for the filter,
// its colour to mix (the screen's value where its channels are bytes, 0x00RRGGBB otherwise) and,
// for the latter, each channel's value on the screen.
static void make_colour_table() {
    int from = bitmap_color_depth(frame), to = bitmap_color_depth(screen);
    mixed_is_screen_format = channels_in_bytes(to);
    on_screen.resize(1 << 16);
    frame_rgb.resize(1 << 16);
    for (int c = 0; c < 1 << 16; c++) {
        int r = getr_depth(from, c), g = getg_depth(from, c), b = getb_depth(from, c);
        on_screen[c] = makecol_depth(to, r, g, b);
        frame_rgb[c] = mixed_is_screen_format ? on_screen[c] : uint32_t(r) << 16 | g << 8 | b;
    }
    for (int v = 0; v < 256; v++) {
        red_on_screen[v] = makecol_depth(to, v, 0, 0);
        green_on_screen[v] = makecol_depth(to, 0, v, 0);
        blue_on_screen[v] = makecol_depth(to, 0, 0, v);
    }
}

// For each of to_size screen pixels in a line, the frame pixels of a line of from_size it covers
// (to_size > from_size: at most two) and the share of the first. Screen pixel i spans
// [i * from_size, (i + 1) * from_size) in units of 1 / to_size frame pixels.
static std::vector<Tap> area_taps(int from_size, int to_size) {
    std::vector<Tap> taps(to_size);
    for (int i = 0; i < to_size; i++) {
        int start = i * from_size;
        int first = start / to_size;
        int covered = std::min((first + 1) * to_size - start, from_size);
        int weight = (2 * covered * WHOLE_WEIGHT + from_size) / (2 * from_size);
        // A sliver too thin to weigh leaves the screen pixel to the next frame pixel alone.
        if (weight == 0)
            taps[i] = {uint16_t(first + 1), uint16_t(WHOLE_WEIGHT)};
        else
            taps[i] = {uint16_t(first), uint16_t(weight)};
    }
    return taps;
}

// At 640x480 and the frame's depth the screen is the frame itself; anywhere else the frame is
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
    placement = place_frame(width, height, whole_numbers_only());
    scaled_row.resize(size_t(placement.width) * bytes_per_pixel(bitmap_color_depth(screen)));
    if (placement.scale == 0 && placement.width > 0) {
        column_taps = area_taps(SCREEN_WIDTH, placement.width);
        column_rest.resize(size_t(placement.width) * 4);
        for (int x = 0; x < placement.width; x++)
            memset(&column_rest[size_t(x) * 4], WHOLE_WEIGHT - column_taps[x].weight, 4);
        first_pixels.resize(placement.width);
        next_pixels.resize(placement.width);
        row_taps = area_taps(SCREEN_HEIGHT, placement.height);
        wide_rows.resize(size_t(placement.width) * SCREEN_HEIGHT);
        mixed_row.resize(placement.width);
        row_changed.resize(SCREEN_HEIGHT);
    }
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
static void copy_changed_rows_whole(bool whole) {
    const size_t row_bytes = SCREEN_WIDTH * sizeof(uint16_t);
    const int scale = placement.scale;
    const int bytes = bytes_per_pixel(bitmap_color_depth(screen));
    const size_t line_bytes = scaled_row.size();
    int first = -1, last = -1;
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
        end_screen_writes(placement.left, placement.top + first * scale, placement.width,
                          (last - first + 1) * scale);
    else
        end_screen_writes(0, 0, 0, 0);
}

// Bytes of two lines mixed: each of first with the share rest (of WHOLE_WEIGHT) of the byte of
// next beside it, rounded: first + (next - first) * rest / 256, in 16 bits, which the compiler
// does for many bytes at once. For colours as 0x00RRGGBB, each channel mixed on its own.
static void mix_bytes(const uint8_t *first, const uint8_t *next, const uint8_t *rest, uint8_t *to,
                      int count) {
    for (int i = 0; i < count; i++)
        to[i] = uint8_t(
            uint16_t(uint16_t(first[i] << 8) + uint16_t((next[i] - first[i]) * rest[i]) + 128) >>
            8);
}
static void mix_bytes(const uint8_t *first, const uint8_t *next, uint8_t rest, uint8_t *to,
                      int count) {
    for (int i = 0; i < count; i++)
        to[i] = uint8_t(
            uint16_t(uint16_t(first[i] << 8) + uint16_t((next[i] - first[i]) * rest) + 128) >> 8);
}

// One frame row mixed to the picture's width: each column's two frame pixels side by side in
// two lines, then mixed.
static void mix_frame_row(const uint16_t *from, uint32_t *to) {
    uint32_t colours[SCREEN_WIDTH + 1];
    for (int x = 0; x < SCREEN_WIDTH; x++)
        colours[x] = frame_rgb[from[x]];
    colours[SCREEN_WIDTH] = colours[SCREEN_WIDTH - 1]; // read with no weight by the last column
    const Tap *tap = column_taps.data();
    for (int x = 0; x < placement.width; x++, tap++) {
        first_pixels[x] = colours[tap->from];
        next_pixels[x] = colours[tap->from + 1];
    }
    mix_bytes(reinterpret_cast<const uint8_t *>(first_pixels.data()),
              reinterpret_cast<const uint8_t *>(next_pixels.data()), column_rest.data(),
              reinterpret_cast<uint8_t *>(to), placement.width * 4);
}

// A row of mixed colours in the screen's format of bytes a pixel.
template <int bytes> static void pack_row(const uint32_t *from, uint8_t *to, int count) {
    if (bytes == 4 && mixed_is_screen_format) {
        memcpy(to, from, size_t(count) * 4);
        return;
    }
    for (int x = 0; x < count; x++, to += bytes) {
        uint32_t value = from[x];
        if (!mixed_is_screen_format)
            value = red_on_screen[value >> 16] | green_on_screen[(value >> 8) & 0xff] |
                    blue_on_screen[value & 0xff];
        memcpy(to, &value, bytes); // little-endian: the low bytes are the pixel
    }
}

static void pack(const uint32_t *from, uint8_t *to, int bytes, int count) {
    switch (bytes) {
    case 2: pack_row<2>(from, to, count); break;
    case 3: pack_row<3>(from, to, count); break;
    default: pack_row<4>(from, to, count); break;
    }
}

// At a fraction: each changed frame row mixed to the picture's width once, then every screen row
// that covers a changed frame row mixed from its one or two wide rows and written; the rectangle
// they span is sent to the display as one.
static void copy_changed_rows_mixed(bool whole) {
    const size_t row_bytes = SCREEN_WIDTH * sizeof(uint16_t);
    const int bytes = bytes_per_pixel(bitmap_color_depth(screen));
    const int width = placement.width;
    bool any = false;
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        row_changed[y] = whole || memcmp(frame->line[y], shown->line[y], row_bytes) != 0;
        if (!row_changed[y]) continue;
        any = true;
        mix_frame_row(reinterpret_cast<const uint16_t *>(frame->line[y]),
                      &wide_rows[size_t(y) * width]);
        memcpy(shown->line[y], frame->line[y], row_bytes);
    }
    int first = -1, last = -1;
    for (int sy = 0; any && sy < placement.height; sy++) {
        Tap tap = row_taps[sy];
        bool two = tap.weight < WHOLE_WEIGHT;
        if (!row_changed[tap.from] && !(two && row_changed[tap.from + 1])) continue;
        if (first < 0) first = sy;
        last = sy;
        const uint32_t *upper = &wide_rows[size_t(tap.from) * width];
        const uint32_t *colours = upper;
        if (two) {
            const uint32_t *lower = upper + width;
            mix_bytes(reinterpret_cast<const uint8_t *>(upper),
                      reinterpret_cast<const uint8_t *>(lower), uint8_t(WHOLE_WEIGHT - tap.weight),
                      reinterpret_cast<uint8_t *>(mixed_row.data()), width * 4);
            colours = mixed_row.data();
        }
        uintptr_t line = bmp_write_line(screen, placement.top + sy);
        pack(colours, reinterpret_cast<uint8_t *>(line) + placement.left * bytes, bytes, width);
    }
    bmp_unwrite_line(screen);
    if (first >= 0)
        end_screen_writes(placement.left, placement.top + first, width, last - first + 1);
    else
        end_screen_writes(0, 0, 0, 0);
}

static void copy_changed_rows() {
    bool whole = copy_whole.exchange(false);
    if (whole) clear_to_color(screen, makecol_depth(bitmap_color_depth(screen), 0, 0, 0));
    acquire_bitmap(screen);
    begin_screen_writes();
    if (placement.scale > 0)
        copy_changed_rows_whole(whole);
    else if (placement.width > 0)
        copy_changed_rows_mixed(whole);
    else
        end_screen_writes(0, 0, 0, 0);
    release_bitmap(screen);
}

void show_frame() {
    if (frame && screen && frame != screen) copy_changed_rows();
    flush_screen();
}
