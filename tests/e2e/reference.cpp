// reference: draws what the game should show, from blocks.dat, for screenshots to be held against.
//   reference DATAFILE picture ENTRY OUT.bmp
//       the bitmap of ENTRY as loaded at 16 bits per pixel
//   reference DATAFILE text FONT_ENTRY CENTRE_X Y top|middle TEXT OUT.bmp
//       TEXT in white on a black 640x480 picture (FONT_ENTRY -1: the library's own font), centred
//       on CENTRE_X as the game centres text (left edge at CENTRE_X minus half the width), its top
//       or its middle at Y
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr,
                "usage: reference DATAFILE picture ENTRY OUT.bmp\n"
                "       reference DATAFILE text FONT_ENTRY CENTRE_X Y top|middle TEXT OUT.bmp\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    DATAFILE *data = load_datafile(argv[1]);
    if (!data) {
        fprintf(stderr, "reference: cannot load %s\n", argv[1]);
        return 1;
    }
    int entry = atoi(argv[3]);
    if (strcmp(argv[2], "picture") == 0 && argc == 5 && data[entry].type == DAT_BITMAP)
        return save_bitmap(argv[4], static_cast<BITMAP *>(data[entry].dat), nullptr) == 0 ? 0 : 1;
    bool builtin = entry < 0;
    if (strcmp(argv[2], "text") == 0 && argc == 9 && (builtin || data[entry].type == DAT_FONT)) {
        FONT *text_font = builtin ? font : static_cast<FONT *>(data[entry].dat);
        const char *text = argv[7];
        BITMAP *out = create_bitmap(640, 480);
        clear_to_color(out, makecol(0, 0, 0));
        int x = atoi(argv[4]) - text_length(text_font, text) / 2;
        int y = atoi(argv[5]);
        if (strcmp(argv[6], "middle") == 0) y -= text_height(text_font) / 2;
        textout_ex(out, text_font, text, x, y, makecol(255, 255, 255), -1);
        return save_bitmap(argv[8], out, nullptr) == 0 ? 0 : 1;
    }
    fprintf(stderr, "reference: bad arguments\n");
    return 2;
}
