// The desktop icon: four of the game's block tiles in a dark rounded square, as PNGs at the
// sizes desktop menus ask for, as SVG, as the XPM picture the game hands the library for its
// window, and as a Windows .ico of the same PNGs.
#include <cairo-svg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"

static const int ICON_SIZES[] = {16, 24, 32, 48, 64, 128, 256};

// The icon on a square of `size` units: the well's night blue behind a two-by-two stack of
// tiles, so that even at 16 pixels it shows four bright colours on dark.
static void draw_icon(cairo_t *cr, double size) {
    double corner = size * 0.16;
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - corner, corner, corner, -1.5708, 0);
    cairo_arc(cr, size - corner, size - corner, corner, 0, 1.5708);
    cairo_arc(cr, corner, size - corner, corner, 1.5708, 3.14159);
    cairo_arc(cr, corner, corner, corner, 3.14159, 4.71239);
    cairo_close_path(cr);
    cairo_pattern_t *night = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(night, 0, 16 / 255.0, 20 / 255.0, 50 / 255.0);
    cairo_pattern_add_color_stop_rgb(night, 1, 12 / 255.0, 12 / 255.0, 30 / 255.0);
    cairo_set_source(cr, night);
    cairo_fill(cr);
    cairo_pattern_destroy(night);

    // Red, yellow / blue, green: neighbours differ in lightness too, as in the well.
    double margin = size * 0.07, gap = size * 0.04;
    double tile = (size - 2 * margin - gap) / 2;
    const int colours[4] = {1, 2, 4, 3};
    for (int i = 0; i < 4; i++)
        draw_block(cr, margin + (i % 2) * (tile + gap), margin + (i / 2) * (tile + gap), tile,
                   colours[i]);
}

static cairo_status_t append_bytes(void *closure, const unsigned char *data, unsigned length) {
    auto *bytes = static_cast<std::vector<uint8_t> *>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

static void put_little_endian(std::vector<uint8_t> *out, uint32_t value, int count) {
    for (int i = 0; i < count; i++)
        out->push_back(uint8_t(value >> (8 * i)));
}

// A Windows icon file that holds each PNG as it is, which Windows reads since Vista: a 6-byte
// header, a 16-byte entry per picture (a width or height of 256 is written as 0), the PNGs.
static std::vector<uint8_t> icon_file(const std::vector<std::vector<uint8_t>> &pngs) {
    std::vector<uint8_t> ico;
    put_little_endian(&ico, 0, 2); // reserved
    put_little_endian(&ico, 1, 2); // an icon, not a cursor
    put_little_endian(&ico, uint32_t(pngs.size()), 2);
    uint32_t offset = uint32_t(6 + 16 * pngs.size());
    for (size_t i = 0; i < pngs.size(); i++) {
        int size = ICON_SIZES[i];
        ico.push_back(uint8_t(size == 256 ? 0 : size));
        ico.push_back(uint8_t(size == 256 ? 0 : size));
        ico.push_back(0);              // no palette
        ico.push_back(0);              // reserved
        put_little_endian(&ico, 1, 2); // colour planes
        put_little_endian(&ico, 32, 2);
        put_little_endian(&ico, uint32_t(pngs[i].size()), 4);
        put_little_endian(&ico, offset, 4);
        offset += uint32_t(pngs[i].size());
    }
    for (const std::vector<uint8_t> &png : pngs)
        ico.insert(ico.end(), png.begin(), png.end());
    return ico;
}

bool write_icons(const std::string &dir) {
    bool ok = true;
    std::vector<std::vector<uint8_t>> pngs;
    for (int size : ICON_SIZES) {
        cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t *cr = cairo_create(s);
        draw_icon(cr, size);
        cairo_destroy(cr);
        pngs.emplace_back();
        ok = ok && cairo_surface_write_to_png_stream(s, append_bytes, &pngs.back()) ==
                       CAIRO_STATUS_SUCCESS;
        ok = ok && write_bytes(dir + "/stackswap-" + std::to_string(size) + ".png", pngs.back());
        cairo_surface_destroy(s);
    }
    ok = ok && write_bytes(dir + "/stackswap.ico", icon_file(pngs));
    cairo_surface_t *svg = cairo_svg_surface_create((dir + "/stackswap.svg").c_str(), 256, 256);
    cairo_t *cr = cairo_create(svg);
    draw_icon(cr, 256);
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    ok = ok && cairo_surface_status(svg) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(svg);
    return ok;
}

// The XPM picture takes a pixel as shown or as not there; half-covered edge pixels count as shown.
constexpr int XPM_OPAQUE_FROM = 128; // alpha, 0..255
// The library's XPM reader asks the X server for each colour in a round trip of its own, at every
// start: the drawing's 1,088 shades delayed the first frame by 40 ms on an idle server and by
// about 0.4 s beside other games. 128 colours keep the icon within a few levels of the drawing.
constexpr size_t XPM_COLOURS = 128;
// Two characters a pixel: 64 * 64 codes, more than the palette needs.
static const char XPM_CHARACTERS[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";

using Colour = std::array<int, 3>;

// Median cut for a start (the box of pixels with the widest spread in one channel split at its
// median until there are `count` boxes), then rounds of k-means: each pixel to its nearest mean,
// each mean moved to the middle of its pixels. Each pixel ends as its mean.
static void reduce_palette(const std::vector<Colour *> &pixels, size_t count) {
    using Box = std::vector<Colour *>;
    std::vector<Box> boxes;
    if (!pixels.empty()) boxes.push_back(pixels);
    auto widest = [](const Box &box, int *channel) {
        int best = -1;
        for (int c = 0; c < 3; c++) {
            auto [low, high] = std::minmax_element(
                box.begin(), box.end(), [c](Colour *a, Colour *b) { return (*a)[c] < (*b)[c]; });
            if ((**high)[c] - (**low)[c] > best) {
                best = (**high)[c] - (**low)[c];
                *channel = c;
            }
        }
        return best;
    };
    while (boxes.size() < count) {
        size_t split = boxes.size();
        int channel = 0, spread = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            int c = 0, s = widest(boxes[i], &c);
            if (s > spread) spread = s, channel = c, split = i;
        }
        if (split == boxes.size()) break; // every box holds one colour
        Box &box = boxes[split];
        std::sort(box.begin(), box.end(),
                  [channel](Colour *a, Colour *b) { return (*a)[channel] < (*b)[channel]; });
        Box upper(box.begin() + box.size() / 2, box.end());
        box.resize(box.size() / 2);
        boxes.push_back(upper);
    }

    std::vector<Colour> means;
    for (const Box &box : boxes) {
        Colour sum = {0, 0, 0};
        for (Colour *p : box)
            for (int c = 0; c < 3; c++)
                sum[c] += (*p)[c];
        means.push_back(
            {sum[0] / int(box.size()), sum[1] / int(box.size()), sum[2] / int(box.size())});
    }
    auto nearest = [&means](const Colour &p) {
        size_t best = 0;
        int best_distance = -1;
        for (size_t m = 0; m < means.size(); m++) {
            int d = 0;
            for (int c = 0; c < 3; c++)
                d += (p[c] - means[m][c]) * (p[c] - means[m][c]);
            if (best_distance < 0 || d < best_distance) best_distance = d, best = m;
        }
        return best;
    };
    for (int round = 0; round < 20; round++) {
        std::vector<std::array<long, 4>> sums(means.size(), {0, 0, 0, 0});
        for (Colour *p : pixels) {
            std::array<long, 4> &sum = sums[nearest(*p)];
            for (int c = 0; c < 3; c++)
                sum[c] += (*p)[c];
            sum[3]++;
        }
        for (size_t m = 0; m < means.size(); m++)
            if (sums[m][3] > 0)
                for (int c = 0; c < 3; c++)
                    means[m][c] = int((sums[m][c] + sums[m][3] / 2) / sums[m][3]);
    }
    for (Colour *p : pixels)
        *p = means[nearest(*p)];
}

bool write_window_icon(const std::string &path) {
    cairo_surface_t *s =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WINDOW_ICON_SIZE, WINDOW_ICON_SIZE);
    cairo_t *cr = cairo_create(s);
    draw_icon(cr, WINDOW_ICON_SIZE);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);

    std::vector<Colour> drawn(WINDOW_ICON_SIZE * WINDOW_ICON_SIZE);
    std::vector<bool> shown(drawn.size());
    std::vector<Colour *> shown_pixels;
    for (int y = 0; y < WINDOW_ICON_SIZE; y++)
        for (int x = 0; x < WINDOW_ICON_SIZE; x++) {
            uint32_t argb = *reinterpret_cast<const uint32_t *>(data + y * stride + 4 * x);
            int a = argb >> 24, i = y * WINDOW_ICON_SIZE + x;
            if (a < XPM_OPAQUE_FROM) continue;
            // Cairo keeps colours multiplied by alpha.
            for (int c = 0; c < 3; c++)
                drawn[i][c] = int((((argb >> (16 - 8 * c)) & 255) * 255 + a / 2) / a);
            shown[i] = true;
            shown_pixels.push_back(&drawn[i]);
        }
    cairo_surface_destroy(s);
    reduce_palette(shown_pixels, XPM_COLOURS);

    // Each pixel as "#RRGGBB", or empty where it is not there; colours numbered as they come.
    std::vector<std::string> pixels;
    std::map<std::string, int> colours;
    for (size_t i = 0; i < drawn.size(); i++) {
        std::string colour;
        if (shown[i]) {
            char hex[16];
            snprintf(hex, sizeof hex, "#%02X%02X%02X", drawn[i][0], drawn[i][1], drawn[i][2]);
            colour = hex;
        }
        colours.emplace(colour, int(colours.size()));
        pixels.push_back(colour);
    }

    auto code = [](int n) { return std::string{XPM_CHARACTERS[n / 64], XPM_CHARACTERS[n % 64]}; };
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(
        f,
        "/* XPM */\n/* The game's window icon, drawn by stackswap-assets; made by the build. */\n");
    fprintf(f, "static const char *const window_icon_xpm[] = {\n");
    fprintf(f, "\"%d %d %zu 2\",\n", WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, colours.size());
    for (const auto &[colour, n] : colours)
        fprintf(f, "\"%s c %s\",\n", code(n).c_str(), colour.empty() ? "None" : colour.c_str());
    for (int y = 0; y < WINDOW_ICON_SIZE; y++) {
        fprintf(f, "\"");
        for (int x = 0; x < WINDOW_ICON_SIZE; x++)
            fputs(code(colours[pixels[y * WINDOW_ICON_SIZE + x]]).c_str(), f);
        fprintf(f, "\"%s\n", y + 1 < WINDOW_ICON_SIZE ? "," : "");
    }
    fprintf(f, "};\n\n/* What the shell hands the library as allegro_icon. */\n");
    fprintf(f, "const char *const *const window_icon = window_icon_xpm;\n");
    return fclose(f) == 0;
}
