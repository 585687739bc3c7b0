// Screenshots read straight from the X server, picture files through ImageMagick, and the image
// maths of the tests.
#include "images.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "pixel_channel.h"
#include "processes.h"
#include "routes.h"

// ImageMagick's own convert, not whatever else a PATH may put first under that name.
static std::string convert_tool() {
    return file_exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

// An uncompressed 24-bit BMP, as the library saves a bitmap, read here: two ImageMagick runs for
// each reference took seconds on a loaded machine. False for any other kind of file.
static bool load_24_bit_bmp(const std::string &path, Image *image) {
    std::string file = read_file(path);
    // Reads a little-endian field of the header, highest byte first: the bytes 80 02 00 00 (hex)
    // give 0x280, 640. The uint8_t cast keeps a byte above 127 from spreading its sign into the
    // bits already gathered.
    auto number = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; i--)
            value = value << 8 | uint8_t(file[at + i]);
        return value;
    };
    // The size test has to come first, because number() indexes the file unchecked; 54 bytes cover
    // the file header and the 40-byte info header. Depth must be 24 and compression 0.
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0 || number(28, 2) != 24 ||
        number(30, 4) != 0)
        return false;
    uint32_t offset = number(10, 4);
    int width = int(number(18, 4)), height = int(number(22, 4));
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in
    // 16.
    size_t row = (size_t(width) * 3 + 3) / 4 * 4;
    // A top-down BMP has a negative height, so it is refused here and left to ImageMagick. The
    // last test keeps every row read below inside the file. Nothing is written to *image before
    // this point, so a refusal leaves it untouched.
    if (width <= 0 || height <= 0 || offset + row * height > file.size()) return false;
    image->width = width;
    image->height = height;
    image->rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; y++) {
        const char *from = &file[offset + row * (height - 1 - y)]; // bottom row first
        uint8_t *to = &image->rgb[size_t(y) * width * 3];
        for (int x = 0; x < width; x++) {
            // The file stores blue, green, red; Image holds red first.
            to[3 * x] = uint8_t(from[3 * x + 2]);
            to[3 * x + 1] = uint8_t(from[3 * x + 1]);
            to[3 * x + 2] = uint8_t(from[3 * x]);
        }
    }
    return true;
}

bool load_image(const std::string &path, Image *image) {
    if (load_24_bit_bmp(path, image)) return true;
    std::string raw, size;
    // Generous: under load ImageMagick alone can take many seconds.
    if (run_command({convert_tool(), path, "-depth", "8", "rgb:-"}, "", 60000, &raw) != 0)
        return false;
    // The raw bytes from convert carry no dimensions, so a second run asks for them.
    if (run_command({"identify", "-format", "%w %h", path}, "", 60000, &size) != 0) return false;
    std::istringstream dims(size);
    dims >> image->width >> image->height;
    // An exact match is required because pixel() trusts width and height when it indexes rgb.
    if (image->width <= 0 || raw.size() != size_t(image->width) * image->height * 3) return false;
    image->rgb.assign(raw.begin(), raw.end());
    return true;
}

// A failed request (the server gone, a window that vanished) must not end the test program, as
// Xlib's default handler would; the call that made it reports the failure instead.
static int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// The root window in one request: milliseconds, where xwd and three ImageMagick runs took half a
// second, and several under load, which a test waiting on the screen spent late.
bool grab_screen(const std::string &display, Image *image) {
    // A display that has a route is grabbed through it, and no Xlib connection is opened here.
    if (const DisplayRoute *route = display_route(display)) return route->grab(image);
    XSetErrorHandler(ignore_x_error);
    Display *x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XWindowAttributes root;
    XImage *shot = nullptr;
    // Only a TrueColor visual keeps each channel in the pixel value under a mask; with any other
    // class shot stays null and the grab fails.
    if (XGetWindowAttributes(x, DefaultRootWindow(x), &root) && root.visual->c_class == TrueColor)
        shot = XGetImage(x, DefaultRootWindow(x), 0, 0, unsigned(root.width), unsigned(root.height),
                         AllPlanes, ZPixmap);
    bool grabbed = shot != nullptr;
    if (grabbed) {
        image->width = root.width;
        image->height = root.height;
        image->rgb.resize(size_t(root.width) * root.height * 3);
        uint8_t *out = image->rgb.data();
        for (int y = 0; y < root.height; y++)
            for (int i = 0; i < root.width; i++) {
                // XGetPixel hides the server's byte order and padding, and the masks come from the
                // image itself, so 16-bit and 24-bit screens take the same path.
                unsigned long p = XGetPixel(shot, i, y);
                *out++ = pixel_channel(p, shot->red_mask);
                *out++ = pixel_channel(p, shot->green_mask);
                *out++ = pixel_channel(p, shot->blue_mask);
            }
        XDestroyImage(shot);
    }
    XCloseDisplay(x);
    return grabbed;
}

// Fastest compression: the files are kept for a person reading a failure, not for size.
bool save_png(const std::string &path, const Image &image) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero: the
    // block is skipped and written stays false. Testing info first keeps png_jmpbuf from being
    // used on a null png.
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        // Sub stores each byte as its difference from the same channel of the pixel to the left,
        // so flat areas become runs of zeros that shrink well even at level 1.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; y++)
            png_write_row(png, &image.rgb[size_t(y) * image.width * 3]);
        png_write_end(png, nullptr);
        written = true;
    }
    // Reached after success and failure alike; null pointers are accepted.
    png_destroy_write_struct(&png, &info);
    // fclose stands first so that the file is closed even when writing failed; it also flushes, so
    // a full disk can still turn the result to false.
    return fclose(file) == 0 && written;
}

bool save_screen(const std::string &display, const std::string &png, Image *image) {
    // When only the PNG fails the result is false, though *image already holds the screen.
    return grab_screen(display, image) && save_png(png, *image);
}

Rgb pixel(const Image &image, int x, int y) {
    // No bounds check: callers keep x and y inside the image. At width 640, (2, 1) starts at byte
    // (640 + 2) * 3 = 1926.
    const uint8_t *p = &image.rgb[(size_t(y) * image.width + x) * 3];
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance) {
    return abs(a.r - b.r) <= tolerance && abs(a.g - b.g) <= tolerance &&
           abs(a.b - b.b) <= tolerance;
}

int distinct_colours(const Image &image, int x, int y, int width, int height) {
    std::set<int> colours;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            Rgb c = pixel(image, i, j);
            // One int per colour, so the set compares whole colours: magenta becomes 0xFF00FF.
            colours.insert(c.r << 16 | c.g << 8 | c.b);
        }
    return int(colours.size());
}

double mean_brightness(const Image &image, int x, int y, int width, int height) {
    double sum = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            Rgb c = pixel(image, i, j);
            sum += (c.r + c.g + c.b) / 3.0;
        }
    // The rectangle must not be empty, since its area is the divisor.
    return sum / (double(width) * height);
}

double changed_share(const Image &a, const Image &b, int x, int y, int width, int height,
                     int tolerance) {
    int changed = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++)
            if (!near(pixel(a, i, j), pixel(b, i, j), tolerance)) changed++;
    return double(changed) / (double(width) * height);
}

double picture_agreement(const Image &shot, const Image &reference, int tolerance) {
    const Rgb mask = {255, 0, 255};
    int counted = 0, agreed = 0;
    // Only the overlap from the top-left corner is compared: reference pixels beyond a smaller
    // shot are not counted at all, whereas agreement_at counts them as misses.
    for (int y = 0; y < reference.height && y < shot.height; y++)
        for (int x = 0; x < reference.width && x < shot.width; x++) {
            Rgb want = pixel(reference, x, y);
            if (near(want, mask, 8)) continue;
            counted++;
            if (near(pixel(shot, x, y), want, tolerance)) agreed++;
        }
    // A reference with nothing to compare scores 0, so it cannot pass for a perfect match.
    return counted ? double(agreed) / counted : 0;
}

TextMatch text_match(const Image &shot, const Image &reference, Rgb colour, int x, int y, int width,
                     int height, int tolerance) {
    int inked = 0, found = 0, lit = 0, stray = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            // Red alone decides, as the reference is white on black; smoothed edge pixels of 128
            // or less are not ink.
            bool ink = pixel(reference, i, j).r > 128;
            bool shown = near(pixel(shot, i, j), colour, tolerance);
            inked += ink;
            found += ink && shown;
            lit += shown;
            stray += shown && !ink;
        }
    // With 100 inked pixels, 90 of them shown, and 10 more lit elsewhere, found is 0.9 and stray
    // 10 / 100 = 0.1. A shot without the colour gives 0 for both, so a low stray means little
    // without found.
    return {inked ? double(found) / inked : 0, lit ? double(stray) / lit : 0};
}

Image area_scaled(const Image &picture, int width, int height) {
    const Rgb mask = {255, 0, 255};
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(size_t(width) * height * 3);
    double step_x = double(picture.width) / width, step_y = double(picture.height) / height;
    for (int sy = 0; sy < height; sy++)
        for (int sx = 0; sx < width; sx++) {
            // The output pixel's edges in source coordinates. From 640 to 400 wide the step is
            // 1.6, so output column 1 covers 1.6 to 3.2: source columns 1, 2 and 3 with weights
            // 0.25, 0.625 and 0.125.
            double top = sy * step_y, bottom = top + step_y;
            double left = sx * step_x, right = left + step_x;
            double sum[3] = {0, 0, 0};
            bool masked = false;
            for (int y = int(top); y < picture.height && y < bottom; y++)
                for (int x = int(left); x < picture.width && x < right; x++) {
                    double share = (std::min(right, x + 1.0) - std::max(left, double(x))) *
                                   (std::min(bottom, y + 1.0) - std::max(top, double(y))) /
                                   (step_x * step_y);
                    // Rounding can leave a sliver of a neighbour that is not really covered;
                    // without this skip a magenta neighbour would mask the whole output pixel.
                    if (share < 1e-9) continue;
                    Rgb c = pixel(picture, x, y);
                    masked = masked || near(c, mask, 8);
                    sum[0] += c.r * share;
                    sum[1] += c.g * share;
                    sum[2] += c.b * share;
                }
            uint8_t *to = &out.rgb[(size_t(sy) * width + sx) * 3];
            // The weights add up to 1, so the sums stay within 0 to 255. A masked pixel gets exact
            // magenta instead of a blend, which agreement_at then leaves out.
            for (int i = 0; i < 3; i++)
                to[i] = masked ? (i == 1 ? 0 : 255) : uint8_t(std::lround(sum[i]));
        }
    return out;
}

double agreement_at(const Image &shot, const Image &expected, int left, int top, int tolerance) {
    const Rgb mask = {255, 0, 255};
    long counted = 0, agreed = 0;
    for (int y = 0; y < expected.height; y++)
        for (int x = 0; x < expected.width; x++) {
            Rgb want = pixel(expected, x, y);
            if (near(want, mask, 8)) continue;
            counted++;
            int sx = left + x, sy = top + y;
            // A pixel that falls outside the shot is already counted, so a picture partly off the
            // screen lowers the share.
            if (sx >= 0 && sy >= 0 && sx < shot.width && sy < shot.height &&
                near(pixel(shot, sx, sy), want, tolerance))
                agreed++;
        }
    return counted ? double(agreed) / counted : 0;
}

LitBounds lit_bounds(const Image &shot) {
    // Starting values beyond the opposite edges let the first lit pixel set all four. Tolerance 0
    // below means that even (1, 0, 0) counts as lit.
    int left = shot.width, top = shot.height, right = -1, bottom = -1;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++)
            if (!near(pixel(shot, x, y), {0, 0, 0}, 0)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // right is still -1 only when no pixel was lit.
    if (right < 0) return {};
    // Both edges are inclusive, hence the + 1: lit columns 10 to 19 give a width of 10.
    return {left, top, right - left + 1, bottom - top + 1};
}
