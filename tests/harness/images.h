// Pictures for tests and benchmarks: screenshots read from an X server, picture files read through
// ImageMagick, and the measures the tests hold them to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A picture, 8 bits per channel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // width * height * 3
};
struct Rgb {
    int r, g, b;
};

// Reads a picture file (any format ImageMagick knows) into an Image.
bool load_image(const std::string &path, Image *image);
// Reads the whole screen of display into *image; false when that failed.
bool grab_screen(const std::string &display, Image *image);
// Writes image as the PNG file png.
bool save_png(const std::string &png, const Image &image);
// Both: reads the whole screen and saves it as png.
bool save_screen(const std::string &display, const std::string &png, Image *image);

Rgb pixel(const Image &image, int x, int y);
// Within tolerance in every channel.
bool near(Rgb a, Rgb b, int tolerance);
// Number of distinct colours and mean brightness (0..255) of a rectangle.
int distinct_colours(const Image &image, int x, int y, int width, int height);
double mean_brightness(const Image &image, int x, int y, int width, int height);
// Share (0..1) of pixels of the rectangle that differ between two images by more than tolerance
// in some channel.
double changed_share(const Image &a, const Image &b, int x, int y, int width, int height,
                     int tolerance = 8);
// Share of the reference's pixels other than the mask colour (magenta) that the screenshot shows
// within tolerance.
double picture_agreement(const Image &shot, const Image &reference, int tolerance = 12);
// How a text drawn in white on black shows in the screenshot, inside a rectangle: the share of the
// reference's white pixels where the screenshot is near colour, and the share of the
// screenshot's pixels near colour that the reference does not have.
struct TextMatch {
    double found;
    double stray;
};
TextMatch text_match(const Image &shot, const Image &reference, Rgb colour, int x, int y, int width,
                     int height, int tolerance = 24);

// A 640x480 picture scaled to width x height as area sampling does: each pixel the mean of the
// picture's pixels it covers, each weighted by the share of it that it covers, worked out in real
// numbers. A pixel that covers any of the mask colour (magenta) is magenta.
Image area_scaled(const Image &picture, int width, int height);
// Share of the expected picture's pixels other than magenta that shot shows within tolerance,
// expected's top-left corner at (left, top) of the shot.
double agreement_at(const Image &shot, const Image &expected, int left, int top, int tolerance);
// The bounding box of the pixels of a screenshot that are not black; all 0 when there are none.
struct LitBounds {
    int left = 0, top = 0, width = 0, height = 0;
};
LitBounds lit_bounds(const Image &shot);
