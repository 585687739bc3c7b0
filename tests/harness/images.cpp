// Screenshots and picture files through ImageMagick, and the image maths of the tests.
#include "images.h"

#include <cstdlib>
#include <set>
#include <sstream>

#include "processes.h"

// ImageMagick's own convert, not whatever else a PATH may put first under that name.
static std::string convert_tool() {
    return file_exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
}

bool load_image(const std::string &path, Image *image) {
    std::string raw, size;
    if (run_command({convert_tool(), path, "-depth", "8", "rgb:-"}, "", 15000, &raw) != 0)
        return false;
    if (run_command({"identify", "-format", "%w %h", path}, "", 15000, &size) != 0) return false;
    std::istringstream dims(size);
    dims >> image->width >> image->height;
    if (image->width <= 0 || raw.size() != size_t(image->width) * image->height * 3) return false;
    image->rgb.assign(raw.begin(), raw.end());
    return true;
}

bool save_screen(const std::string &display, const std::string &png, Image *image) {
    std::string command =
        "xwd -root -silent -display '" + display + "' | " + convert_tool() + " xwd:- '" + png + "'";
    if (run_command({"sh", "-c", command}, display, 15000) != 0) return false;
    return load_image(png, image);
}

Rgb pixel(const Image &image, int x, int y) {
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
    for (int y = 0; y < reference.height && y < shot.height; y++)
        for (int x = 0; x < reference.width && x < shot.width; x++) {
            Rgb want = pixel(reference, x, y);
            if (near(want, mask, 8)) continue;
            counted++;
            if (near(pixel(shot, x, y), want, tolerance)) agreed++;
        }
    return counted ? double(agreed) / counted : 0;
}

TextMatch text_match(const Image &shot, const Image &reference, Rgb colour, int x, int y, int width,
                     int height, int tolerance) {
    int inked = 0, found = 0, lit = 0, stray = 0;
    for (int j = y; j < y + height; j++)
        for (int i = x; i < x + width; i++) {
            bool ink = pixel(reference, i, j).r > 128;
            bool shown = near(pixel(shot, i, j), colour, tolerance);
            inked += ink;
            found += ink && shown;
            lit += shown;
            stray += shown && !ink;
        }
    return {inked ? double(found) / inked : 0, lit ? double(stray) / lit : 0};
}
