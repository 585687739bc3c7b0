// The bevelled border drawn around the wells and the clock on the match background.
#include "present.h"
#include "shell/shell.h"

constexpr int BORDER_ALPHA = 128;

void draw_frame(BITMAP *bitmap, int16_t x, int16_t y, int16_t width, int16_t height) {
    int x2 = x + width - 1;
    int y2 = y + height - 1;
    set_trans_blender(0, 0, 0, BORDER_ALPHA);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    rectfill(bitmap, x + 4, y + 4, x2 - 4, y2 - 4, black);
    rect(bitmap, x + 3, y + 3, x2 - 3, y2 - 3, black);
    rect(bitmap, x + 2, y + 2, x2 - 2, y2 - 2, white);
    rect(bitmap, x + 1, y + 1, x2 - 1, y2 - 1, white);
    rect(bitmap, x, y, x2, y2, black);
}
