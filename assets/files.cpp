// Pixel conversion and the plain file formats the datafile tool grabs: classic BMP (40-byte
// header), 16-bit PCM WAV, raw bytes.
#include <cstdio>

#include "generator.h"

// Converts between cairo's premultiplied pixels and 24-bit pictures, and writes pictures, font
// grids and sounds as files. Each format is built whole in a byte vector, low byte first on any
// machine, and then handed to write_bytes. The mask colour links the two conversions: one writes
// it for uncovered pixels and keeps drawn colours away from it, the other turns it back into
// transparency.
Picture picture_from_surface(cairo_surface_t *surface, bool masked, uint32_t backing) {
    // Finishes any pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    Picture p;
    p.w = cairo_image_surface_get_width(surface);
    p.h = cairo_image_surface_get_height(surface);
    p.rgb.resize(size_t(p.w) * p.h * 3);
    const unsigned char *data = cairo_image_surface_get_data(surface);
    // Rows are `stride` bytes apart, which may be more than 4 * w.
    int stride = cairo_image_surface_get_stride(surface);
    int back[3] = {int(backing >> 16 & 255), int(backing >> 8 & 255), int(backing & 255)};
    for (int y = 0; y < p.h; y++) {
        const uint32_t *row = reinterpret_cast<const uint32_t *>(data + size_t(y) * stride);
        for (int x = 0; x < p.w; x++) {
            uint32_t px = row[x]; // premultiplied ARGB
            int a = px >> 24;
            uint8_t *out = &p.rgb[(size_t(y) * p.w + x) * 3];
            if (masked && a < 128) {
                out[0] = MASK_R, out[1] = MASK_G, out[2] = MASK_B;
                continue;
            }
            int c[3] = {int(px >> 16 & 255), int(px >> 8 & 255), int(px & 255)};
            for (int i = 0; i < 3; i++) {
                // The colour is already multiplied by alpha, so only the backing is scaled: 100 at
                // alpha 128 over 200 gives 100 + 100 = 200. The 127 rounds to nearest, and the
                // clamp catches a sum just above 255.
                int v = c[i] + (back[i] * (255 - a) + 127) / 255;
                out[i] = uint8_t(v > 255 ? 255 : v);
            }
            // 15-bit keeps 5 bits of green: anything below 8 with red and blue at the top would
            // load as the mask colour and turn into a hole.
            if (out[0] >= 248 && out[2] >= 248 && out[1] < 8) out[1] = 8;
        }
    }
    return p;
}

// True only for the exact mask colour. The position must lie inside the picture, as it is not
// checked.
bool is_mask(const Picture &picture, int x, int y) {
    const uint8_t *c = &picture.rgb[(size_t(y) * picture.w + x) * 3];
    return c[0] == MASK_R && c[1] == MASK_G && c[2] == MASK_B;
}

// The caller owns the surface returned and must destroy it.
cairo_surface_t *surface_from_picture(const Picture &picture, bool mask_transparent) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.w, picture.h);
    unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < picture.h; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(data + size_t(y) * stride);
        for (int x = 0; x < picture.w; x++) {
            const uint8_t *c = &picture.rgb[(size_t(y) * picture.w + x) * 3];
            if (mask_transparent && is_mask(picture, x, y))
                row[x] = 0;
            else
                row[x] = 0xff000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        }
    }
    // Cairo has to be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(s);
    return s;
}

// Low byte first; bits above the sixteenth are dropped. 1000 is written as 232, 3.
static void put16(std::vector<uint8_t> &b, unsigned v) {
    b.push_back(v & 255);
    b.push_back(v >> 8 & 255);
}

static void put32(std::vector<uint8_t> &b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// File header and the 40-byte BITMAPINFOHEADER; rows follow bottom-up, padded to 4 bytes.
static std::vector<uint8_t> bmp_header(int w, int h, int bits, int palette_entries) {
    // Rounds a row up to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16. The writers'
    // padding must agree with this.
    int row = (w * bits / 8 + 3) & ~3;
    // Pixels start at 54 without a palette and at 1078 with 256 entries.
    unsigned offset = 14 + 40 + 4 * palette_entries;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + row * h);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, w);
    // A positive height means bottom-up rows, which is why the writers start from the last one.
    put32(b, h);
    put16(b, 1);
    put16(b, bits);
    put32(b, 0); // no compression
    put32(b, row * h);
    put32(b, 2835); // 72 dpi
    put32(b, 2835);
    put32(b, palette_entries);
    put32(b, 0);
    return b;
}

bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write; it can also report
    // an error in data still buffered.
    return fclose(f) == 0 && ok;
}

bool write_bmp(const std::string &path, const Picture &picture) {
    std::vector<uint8_t> b = bmp_header(picture.w, picture.h, 24, 0);
    // The outer remainder turns a padding of 4 into 0 when the row already fits.
    int pad = (4 - picture.w * 3 % 4) % 4;
    for (int y = picture.h - 1; y >= 0; y--) {
        for (int x = 0; x < picture.w; x++) {
            const uint8_t *c = &picture.rgb[(size_t(y) * picture.w + x) * 3];
            // BMP stores blue first.
            b.push_back(c[2]);
            b.push_back(c[1]);
            b.push_back(c[0]);
        }
        for (int i = 0; i < pad; i++)
            b.push_back(0);
    }
    return write_bytes(path, b);
}

bool write_grid_bmp(const std::string &path, const GridImage &grid) {
    std::vector<uint8_t> b = bmp_header(grid.w, grid.h, 8, 256);
    for (int i = 0; i < 256; i++) {
        // 0 black (clear), 1 white (ink), 255 yellow (between boxes); the rest unused.
        uint8_t r = i == 1 || i == 255 ? 255 : 0, g = r, bl = i == 1 ? 255 : 0;
        // Palette entries are four bytes: blue, green, red and a zero.
        b.push_back(bl);
        b.push_back(g);
        b.push_back(r);
        b.push_back(0);
    }
    int pad = (4 - grid.w % 4) % 4;
    for (int y = grid.h - 1; y >= 0; y--) {
        for (int x = 0; x < grid.w; x++)
            b.push_back(grid.index[size_t(y) * grid.w + x]);
        for (int i = 0; i < pad; i++)
            b.push_back(0);
    }
    return write_bytes(path, b);
}

bool write_wav(const std::string &path, const Sound &sound) {
    unsigned bytes = unsigned(sound.samples.size()) * 2;
    std::vector<uint8_t> b;
    for (char c : std::string("RIFF"))
        b.push_back(c);
    // The size counts what follows these first 8 bytes: the other 36 of the 44-byte header plus
    // the samples. One second, 22050 samples, gives 36 + 44100.
    put32(b, 36 + bytes);
    for (char c : std::string("WAVEfmt "))
        b.push_back(c);
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, 1); // mono
    put32(b, SAMPLE_RATE);
    // Bytes per second, at two bytes per mono sample.
    put32(b, SAMPLE_RATE * 2);
    put16(b, 2);
    put16(b, 16);
    for (char c : std::string("data"))
        b.push_back(c);
    put32(b, bytes);
    for (int16_t s : sound.samples)
        put16(b, uint16_t(s));
    return write_bytes(path, b);
}
