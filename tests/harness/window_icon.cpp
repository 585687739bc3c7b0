// window_icon WINDOW FILE.ppm: writes the icon a window offers the window manager in its WM_HINTS
// (icon pixmap and mask) as a PPM picture, magenta where the mask leaves it out. Uses $DISPLAY.
// Exit 0 when written, 1 when the window has no icon or it cannot be read.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

#include "pixel_channel.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: window_icon WINDOW_ID FILE.ppm\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "window_icon: cannot open the display\n");
        return 1;
    }
    Window window = strtoul(argv[1], nullptr, 0);
    XWMHints *hints = XGetWMHints(display, window);
    if (!hints || !(hints->flags & IconPixmapHint)) {
        fprintf(stderr, "window_icon: the window has no icon pixmap\n");
        return 1;
    }
    Window root;
    int x, y;
    unsigned int width, height, border, depth;
    if (!XGetGeometry(display, hints->icon_pixmap, &root, &x, &y, &width, &height, &border,
                      &depth)) {
        fprintf(stderr, "window_icon: the icon pixmap cannot be read\n");
        return 1;
    }
    XImage *picture =
        XGetImage(display, hints->icon_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    XImage *mask = (hints->flags & IconMaskHint)
                       ? XGetImage(display, hints->icon_mask, 0, 0, width, height, 1, XYPixmap)
                       : nullptr;
    Visual *visual = DefaultVisual(display, DefaultScreen(display));
    FILE *out = picture ? fopen(argv[2], "wb") : nullptr;
    if (!out) {
        fprintf(stderr, "window_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    fprintf(out, "P6\n%u %u\n255\n", width, height);
    for (unsigned int j = 0; j < height; j++)
        for (unsigned int i = 0; i < width; i++) {
            unsigned long p = XGetPixel(picture, int(i), int(j));
            bool shown = !mask || XGetPixel(mask, int(i), int(j));
            unsigned char rgb[3] = {255, 0, 255};
            if (shown) {
                rgb[0] = pixel_channel(p, visual->red_mask);
                rgb[1] = pixel_channel(p, visual->green_mask);
                rgb[2] = pixel_channel(p, visual->blue_mask);
            }
            fwrite(rgb, 1, 3, out);
        }
    bool written = fclose(out) == 0;
    XCloseDisplay(display);
    return written ? 0 : 1;
}
