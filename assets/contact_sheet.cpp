// The contact sheet: every picture and both fonts on one PNG, partly composed the way the game
// shows them (title over sparks, a match screen in play, the menu with its lines), for review.
#include <cmath>
#include <cstdio>

#include "generator.h"

// Paints the pictures and both fonts onto one cairo image surface and saves it as a PNG. The mock
// screens build on one another: the table is laid over the results and the results over the match,
// so the order of calls is the order of layers. Pictures reach the sheet through show, which turns
// a Picture into a temporary surface. The helpers share one cairo context; those that clip or move
// the origin put it back, but colours and font settings can stay behind, so each drawing step sets
// its own.
static void label(cairo_t *cr, double x, double y, const char *text) {
    cairo_set_font_face(cr, face(SANS_BOLD_FACE));
    cairo_set_font_size(cr, 13);
    cairo_set_source_rgb(cr, 0.75, 0.78, 0.9);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text);
}

// A picture at (x, y), scaled by `zoom` with square pixels; mask pixels left out.
static void show(cairo_t *cr, const Picture &p, double x, double y, double zoom = 1,
                 double alpha = 1, bool flip = false) {
    cairo_surface_t *s = surface_from_picture(p, true);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, zoom, zoom);
    // Column u lands at p.w - u, so the mirrored picture still fills the same rectangle. The shift
    // must come before the negative scale, or the picture would end up left of x.
    if (flip) {
        cairo_translate(cr, p.w, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_set_source_surface(cr, s, 0, 0);
    // The filter belongs to the source pattern, so it can only be set once the surface is the
    // source. Nearest keeps enlarged pixels as hard squares.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, p.w, p.h);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    // Restoring drops the scale, the clip and the source together, so callers keep their own
    // coordinates and colour.
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// One 32x32 square of a strip, at (x, y).
static void show_square(cairo_t *cr, const Picture &strip, int index, double x, double y,
                        double alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 32, 32);
    cairo_clip(cr);
    // Sliding the strip left brings the wanted square under the clip: for index 3 at x = 100 the
    // strip starts at 4, and its columns 96 to 131 less 4 fill 100 to 131.
    show(cr, strip, x - 32 * index, y, 1, alpha);
    cairo_restore(cr);
}

// A grey chequerboard that makes the mask pixels of a picture drawn over it visible. Sizes should
// be multiples of 8, as a part square is drawn whole and would spill over the edge.
static void checker(cairo_t *cr, double x, double y, double w, double h) {
    for (int j = 0; j < h / 8; j++)
        for (int i = 0; i < w / 8; i++) {
            double v = (i + j) % 2 ? 0.32 : 0.24;
            cairo_set_source_rgb(cr, v, v, v);
            cairo_rectangle(cr, x + 8 * i, y + 8 * j, 8, 8);
            cairo_fill(cr);
        }
}

// The game's bevelled translucent frame, as the match screen draws it.
static void frame(cairo_t *cr, double x, double y, double w, double h) {
    double x2 = x + w - 1, y2 = y + h - 1;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    // Fills the inside and leaves a 4-pixel border on each side: a width of 80 gives a fill 72
    // wide.
    cairo_rectangle(cr, x + 4, y + 4, x2 - x - 7, y2 - y - 7);
    cairo_fill(cr);
    const double colour[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; i++) {
        // The rings run from the inside out: black at inset 3, white at 2 and 1, black at 0. The
        // half-pixel offset centres each one-pixel line on a pixel, so the rings neither blur nor
        // overlap, which would show at half alpha.
        double inset = 3 - i;
        cairo_set_source_rgba(cr, colour[i], colour[i], colour[i], 0.5);
        cairo_rectangle(cr, x + inset + 0.5, y + inset + 0.5, x2 - x - 2 * inset,
                        y2 - y - 2 * inset);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

// A well in play: settled blocks at alpha 192, a fading clear, the incoming row at 224.
static void mock_well(cairo_t *cr, const AllAssets &a, double x, double y, bool mirror,
                      unsigned seed, int cursor) {
    show(cr, a.pictures[WELL_BMP], x, y, 1, 1, mirror);
    // Blocks sit 12 pixels higher than their grid rows, as if the stack were part way through a
    // rise. The clip below then shows just the top 12 pixels of the incoming row.
    const int scroll = 12;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, 192, 384);
    cairo_clip(cr);
    for (int r = 5; r < 12; r++)
        for (int c = 0; c < 6; c++) {
            // The seed steps for every cell, shown or not, so a given seed draws the same well on
            // every run. Unsigned overflow simply wraps.
            seed = seed * 1103515245u + 12345u;
            // Rows 5 and 6 keep a block only when the draw divides by 3, which gives a ragged top;
            // rows 7 to 11 are full.
            if (r < 7 && (seed >> 16) % 3) continue;
            int k = 1 + (seed >> 8) % 5;
            double alpha = r == 8 && c >= 2 && c <= 4 ? 120 / 255.0 : 192 / 255.0;
            show_square(cr, a.pictures[TILES_BMP], k, x + 32 * c, y + 32 * r - scroll, alpha);
        }
    for (int c = 0; c < 6; c++)
        show_square(cr, a.pictures[TILES_BMP], 1 + (c * 3) % 5, x + 32 * c, y + 384 - scroll,
                    224 / 255.0);
    // The cursor picture starts 6 pixels left of and above column 2, row 9, and takes the same
    // scroll as the blocks so that it stays aligned with them.
    show(cr, a.pictures[cursor ? CURSOR_B_BMP : CURSOR_A_BMP], x + 32 * 2 - 6,
         y + 32 * 9 - scroll - 6);
    cairo_restore(cr);
}

// The match screen as the game composes it: background, scan lines, frames, wells, texts.
static void mock_match(cairo_t *cr, const AllAssets &a, double x, double y) {
    cairo_save(cr);
    // From here on coordinates are those of a 640x480 screen, and the clip keeps everything within
    // it.
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, 640, 480);
    cairo_clip(cr);
    show(cr, a.pictures[MATCH_BMP], 0, 0);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // All 240 lines are gathered into one path and filled once. They go down before the frames,
    // whose half-transparent fill lets them show through.
    for (int row = 0; row < 480; row += 2)
        cairo_rectangle(cr, 0, row, 640, 1);
    cairo_fill(cr);
    frame(cr, 280, 124, 80, 40);
    // Each well frame starts 4 pixels outside its 192x384 well, so its border surrounds the well
    // exactly.
    frame(cr, 60, 44, 200, 392);
    frame(cr, 380, 44, 200, 392);
    mock_well(cr, a, 64, 48, true, 5, 0);
    mock_well(cr, a, 384, 48, false, 9, 1);
    draw_font_text(cr, a.text_font, 64, 12, "12480", 1, 1, 1);
    int w = text_width(a.text_font, "2560");
    // Right-aligned to 576, the right edge of the second well (384 + 192).
    draw_font_text(cr, a.text_font, 576 - w, 12, "2560", 1, 1, 1);
    w = text_width(a.text_font, "1:47");
    draw_font_text(cr, a.text_font, 320 - w / 2, 130, "1:47", 1, 1, 1);
    // Two chain popups rising over the left well.
    for (int i = 0; i < 2; i++) {
        cairo_save(cr);
        // The first popup is at (128, 262) over column 2 and the second at (160, 248), one column
        // on and 14 pixels higher. They show squares 1 and 4 of the strip.
        double px = 64 + 32 * (2 + i), py = 48 + 32 * 7 - 10 - 14 * i;
        cairo_rectangle(cr, px, py, 32, 32);
        cairo_clip(cr);
        show(cr, a.pictures[CHAIN_BMP], px - 32 * (1 + 3 * i), py);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// The end of a two-player match: wells darkened, banners with their shadows.
static void mock_results(cairo_t *cr, const AllAssets &a, double x, double y) {
    mock_match(cr, a, x, y);
    const char *banner[2] = {"WIN!", "LOSE"};
    for (int i = 0; i < 2; i++) {
        // mock_match has undone its own shift, so the sheet offset is added here. The wells are at
        // 64 and 384, as it places them.
        double wx = x + 64 + 320 * i, wy = y + 48;
        cairo_set_source_rgba(cr, 0, 0, 0, 192 / 255.0);
        cairo_rectangle(cr, wx, wy, 192, 384);
        cairo_fill(cr);
        int w = text_width(a.heading_font, banner[i]), h = a.heading_font.height;
        // The middle of a well is (96, 192) from its corner. The black copy lies 2 pixels right
        // and down and must be drawn first, or it would cover the banner.
        draw_font_text(cr, a.heading_font, wx + 98 - w / 2, wy + 194 - h / 2, banner[i], 0, 0, 0);
        draw_font_text(cr, a.heading_font, wx + 96 - w / 2, wy + 192 - h / 2, banner[i], 1, 1, 1);
    }
}

// Centres text on cx over a black copy offset by 2 pixels; y is the top of the text box, not the
// baseline.
static void shadow_text(cairo_t *cr, const BitmapFont &f, double cx, double y, const char *text,
                        double r, double g, double b) {
    int half = text_width(f, text) / 2;
    draw_font_text(cr, f, cx - half + 2, y + 2, text, 0, 0, 0);
    draw_font_text(cr, f, cx - half, y, text, r, g, b);
}

// The high-score table over a darkened results screen.
static void mock_table(cairo_t *cr, const AllAssets &a, double x, double y) {
    mock_results(cr, a, x, y);
    // This second layer also covers the wells, already dimmed to 63/255 of their brightness, and
    // leaves them about 6 percent.
    cairo_set_source_rgba(cr, 0, 0, 0, 192 / 255.0);
    cairo_rectangle(cr, x, y, 640, 480);
    cairo_fill(cr);
    shadow_text(cr, a.heading_font, x + 320, y + 16, "HIGH SCORES", 1, 1, 192 / 255.0);
    static const char *names[10] = {"Marguerite", "Player 1", "Oskar", "Tam",      "Player 2",
                                    "Quinn",      "Ada",      "Jo",    "Player 1", "Wim"};
    for (int i = 0; i < 10; i++) {
        char score[16];
        // Each score is half the one before, from 204800 down to 400, so the column shows numbers
        // of six to three digits.
        snprintf(score, sizeof score, "%d", 204800 >> i);
        shadow_text(cr, a.text_font, x + 220, y + 95 + 32 * i, names[i], 1, 1, 1);
        shadow_text(cr, a.text_font, x + 420, y + 95 + 32 * i, score, 1, 1, 1);
    }
}

// The title picture over a frame of the spark burst.
static void mock_title(cairo_t *cr, const AllAssets &a, double x, double y) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, x, y, 640, 480);
    cairo_fill(cr);
    unsigned seed = 1;
    for (int i = 0; i < 250; i++) {
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            // Keeps 15 bits, so the result is never negative and the remainders below stay in
            // range.
            return int(seed >> 16 & 0x7fff);
        };
        double vx = (next() % 400) * 0.01 - 2, vy = (next() % 400) * 0.01 - 2;
        int age = next() % 200;
        // Each spark has moved from the centre for `age` steps and brightens as it goes: with vx
        // 1.5 and age 100 it is at x = 470 with grey 0.5.
        double px = 320 + vx * age, py = 240 + vy * age, g = age * 0.005;
        // Speeds reach 2 pixels a step and ages 199, so some sparks leave the screen; without this
        // test they would land on the rest of the sheet.
        if (px < 0 || py < 0 || px >= 640 || py >= 480) continue;
        cairo_set_source_rgb(cr, g, g, g);
        cairo_rectangle(cr, x + int(px), y + int(py), 1, 1);
        cairo_fill(cr);
    }
    // Drawn last, so sparks show only where the title has mask pixels.
    show(cr, a.pictures[TITLE_BMP], x, y);
}

// The menu screen with its three lines in a stand-in for the library's 8x8 font.
static void mock_menu(cairo_t *cr, const AllAssets &a, double x, double y) {
    show(cr, a.pictures[MENU_BMP], x, y);
    static const char *lines[3] = {"[1] One Player Game", "[2] Two Player Game",
                                   "[ESC] Exit the Game"};
    cairo_set_font_face(cr, face(SANS_MONO_FACE));
    cairo_set_font_size(cr, 10);
    for (int i = 0; i < 3; i++) {
        if (i == 1)
            cairo_set_source_rgb(cr, 1, 1, 192 / 255.0);
        else
            cairo_set_source_rgb(cr, 1, 1, 1);
        // Cairo places text by its baseline, hence the extra 8 below the top of each 16-pixel
        // line.
        cairo_move_to(cr, x + 60, y + 350 + 16 * i + 8);
        cairo_show_text(cr, lines[i]);
    }
}

bool write_contact_sheet(const std::string &path, const AllAssets &a) {
    // Two columns of 640 start at 20 and 680, which leaves a 20-pixel margin at the right; the
    // font panels end at 2280, 20 above the bottom.
    const int W = 1340, H = 2300;
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.09, 0.09, 0.12);
    cairo_paint(cr);

    label(cr, 20, 24, "0  title, over the spark burst");
    mock_title(cr, a, 20, 32);
    label(cr, 680, 24, "7  menu background, with the menu lines");
    mock_menu(cr, a, 680, 32);
    label(cr, 20, 540,
          "3  match background in play: wells 2, tiles 1, cursors 4/5, chains 6, font 8");
    mock_match(cr, a, 20, 548);
    label(cr, 680, 540, "end of a two-player match: font 9 banners");
    mock_results(cr, a, 680, 548);
    label(cr, 20, 1056, "high-score table: fonts 9 and 8");
    mock_table(cr, a, 20, 1064);

    // From here y runs down the right column. Each step is the height of the sample plus 26 for
    // the gap and the next label, such as 64 + 26 = 90.
    double x = 680, y = 1064;
    label(cr, x, y - 8, "1  block tiles (x2)");
    checker(cr, x, y, 384, 64);
    show(cr, a.pictures[TILES_BMP], x, y, 2);
    y += 90;
    label(cr, x, y - 8, "4, 5  cursor frames (x2)");
    checker(cr, x, y, 312, 88);
    show(cr, a.pictures[CURSOR_A_BMP], x, y, 2);
    show(cr, a.pictures[CURSOR_B_BMP], x + 160, y, 2);
    y += 114;
    label(cr, x, y - 8, "6  chain pictures (x1.5)");
    checker(cr, x, y, 576, 48);
    show(cr, a.pictures[CHAIN_BMP], x, y, 1.5);
    y += 74;
    label(cr, x, y - 8, "2  well background");
    show(cr, a.pictures[WELL_BMP], x, y);
    label(cr, x + 210, y - 8, "3  match background (x0.6)");
    show(cr, a.pictures[MATCH_BMP], x + 210, y, 0.6);
    label(cr, 20, 1730, "8  text font");
    label(cr, 680, 1730, "9  heading font");
    char all_chars[96];
    for (int c = FIRST_CHAR; c <= LAST_CHAR; c++)
        all_chars[c - FIRST_CHAR] = char(c);
    // Ends the string after the 95 characters, so the array needs 96 places.
    all_chars[95] = 0;
    cairo_set_source_rgb(cr, 0.2, 0.22, 0.3);
    cairo_rectangle(cr, 20, 1740, 640, 540);
    cairo_rectangle(cr, 680, 1740, 640, 540);
    cairo_fill(cr);
    for (int row = 0; row < 4; row++) {
        // Zero-filled and longer than the 24 characters copied, so each part is already a
        // terminated string. The fourth row holds the last 23.
        char part[32] = {};
        for (int i = 0; i < 24 && row * 24 + i < 95; i++)
            part[i] = all_chars[row * 24 + i];
        draw_font_text(cr, a.text_font, 30, 1750 + 28 * row, part, 1, 1, 1);
        char big[16] = {};
        for (int i = 0; i < 12 && row * 12 + i < 95; i++)
            big[i] = all_chars[row * 12 + i];
        draw_font_text(cr, a.heading_font, 690, 1750 + 70 * row, big, 1, 1, 1);
    }
    // The heading font fits 12 characters a row and so needs eight rows; the loop above drew the
    // first four.
    for (int row = 4; row < 8; row++) {
        char big[16] = {};
        for (int i = 0; i < 12 && row * 12 + i < 95; i++)
            big[i] = all_chars[row * 12 + i];
        draw_font_text(cr, a.heading_font, 690, 1750 + 70 * row, big, 1, 1, 1);
    }
    draw_font_text(cr, a.text_font, 30, 1890, "2:00 0:00 1234567 Player 1", 1, 1, 0.75);
    draw_font_text(cr, a.text_font, 30, 1920, "Enter your Name:", 1, 1, 1);
    draw_font_text(cr, a.text_font, 30, 1950, "Pack my box with five dozen liquor jugs.", 0, 0.75,
                   0);
    draw_font_text(cr, a.heading_font, 30, 1990, "New High Score!", 1, 1, 0.75);
    draw_font_text(cr, a.heading_font, 30, 2070, "WIN! LOSE TIE!", 1, 1, 1);

    cairo_destroy(cr);
    // The surface outlives the context and still holds the pixels. A failed write is reported only
    // after the surface is released.
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}
