// Every picture of the catalogue, drawn with cairo: the title, the block tiles, the three
// backgrounds, the cursor frames and the chain badges.
#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstring>

#include "generator.h"

static const double PI = 3.141592653589793;

struct Rgb {
    double r, g, b;
};

static Rgb rgb(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0}; }
static Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
static Rgb lighten(Rgb c, double t) { return mix(c, {1, 1, 1}, t); }
static Rgb darken(Rgb c, double t) { return mix(c, {0, 0, 0}, t); }
static void source(cairo_t *cr, Rgb c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}
static void stop(cairo_pattern_t *p, double at, Rgb c, double alpha = 1) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, alpha);
}

// The five block colours: hues far apart, and lightness steps between them as well, so
// they stay apart for colour-blind players too; the symbols carry the rest.
static const Rgb BLOCK_COLOURS[6] = {rgb(20, 20, 40),   rgb(236, 62, 70),  rgb(252, 196, 38),
                                     rgb(38, 196, 130), rgb(54, 128, 246), rgb(180, 86, 236)};
static const Rgb NIGHT = rgb(12, 12, 30); // the darkest blue behind everything

static const char *DISPLAY_FACE = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf";

cairo_font_face_t *face(const char *path) {
    static FT_Library library;
    static const char *paths[4];
    static cairo_font_face_t *faces[4];
    if (!library) FT_Init_FreeType(&library);
    for (int i = 0; i < 4; i++) {
        if (paths[i] && strcmp(paths[i], path) == 0) return faces[i];
        if (!paths[i]) {
            FT_Face ft;
            if (FT_New_Face(library, path, 0, &ft)) {
                fprintf(stderr, "cannot open typeface %s\n", path);
                return nullptr;
            }
            paths[i] = path;
            faces[i] = cairo_ft_font_face_create_for_ft_face(ft, 0);
            return faces[i];
        }
    }
    return nullptr;
}

static void set_font(cairo_t *cr, const char *path, double size) {
    cairo_set_font_face(cr, face(path));
    cairo_set_font_size(cr, size);
    cairo_font_options_t *o = cairo_font_options_create();
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

static double text_advance(cairo_t *cr, const char *text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    return e.x_advance;
}

// Text with a dark rounded outline under its fill, so it reads on any backdrop.
static void outlined_text(cairo_t *cr, double x, double y, const char *text, double outline,
                          double outline_alpha, Rgb fill) {
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, text);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    source(cr, rgb(10, 8, 34), outline_alpha);
    cairo_set_line_width(cr, outline);
    cairo_stroke_preserve(cr);
    source(cr, fill);
    cairo_fill(cr);
}

static cairo_surface_t *new_surface(int w, int h) {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

static void rounded_rect(cairo_t *cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, PI / 2, PI);
    cairo_arc(cr, x + r, y + r, r, PI, 3 * PI / 2);
    cairo_close_path(cr);
}

// The symbol of block colour k as a path around the origin, about two units across.
static void symbol_path(cairo_t *cr, int k) {
    cairo_new_path(cr);
    switch (k) {
    case 1: // heart
        cairo_move_to(cr, 0, 0.9);
        cairo_curve_to(cr, -0.35, 0.6, -1.05, 0.15, -1.05, -0.3);
        cairo_curve_to(cr, -1.05, -0.8, -0.45, -1.0, 0, -0.5);
        cairo_curve_to(cr, 0.45, -1.0, 1.05, -0.8, 1.05, -0.3);
        cairo_curve_to(cr, 1.05, 0.15, 0.35, 0.6, 0, 0.9);
        break;
    case 2: // star
        for (int i = 0; i < 10; i++) {
            double a = -PI / 2 + i * PI / 5, r = i % 2 ? 0.47 : 1.1;
            if (i == 0)
                cairo_move_to(cr, r * cos(a), r * sin(a) + 0.08);
            else
                cairo_line_to(cr, r * cos(a), r * sin(a) + 0.08);
        }
        break;
    case 3: // triangle
        cairo_move_to(cr, 0, -0.95);
        cairo_line_to(cr, 1.0, 0.8);
        cairo_line_to(cr, -1.0, 0.8);
        break;
    case 4: // diamond
        cairo_move_to(cr, 0, -1.05);
        cairo_line_to(cr, 0.82, 0);
        cairo_line_to(cr, 0, 1.05);
        cairo_line_to(cr, -0.82, 0);
        break;
    default: // circle
        cairo_arc(cr, 0, 0, 0.85, 0, 2 * PI);
        break;
    }
    cairo_close_path(cr);
}

// One block of colour k, `size` pixels square, at (x, y): a bevelled, glossy tile with its
// symbol embossed in the middle.
void draw_block(cairo_t *cr, double x, double y, double size, int k) {
    Rgb base = BLOCK_COLOURS[k];
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, size / 32, size / 32);

    rounded_rect(cr, 0.5, 0.5, 31, 31, 5);
    cairo_pattern_t *body = cairo_pattern_create_linear(0, 0, 0, 32);
    stop(body, 0, lighten(base, 0.28));
    stop(body, 0.5, base);
    stop(body, 1, darken(base, 0.28));
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    source(cr, darken(base, 0.6));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);

    // Bevel: light from the top left, shade to the bottom right.
    rounded_rect(cr, 2.5, 2.5, 27, 27, 3.5);
    cairo_pattern_t *bevel = cairo_pattern_create_linear(0, 0, 32, 32);
    stop(bevel, 0, {1, 1, 1}, 0.7);
    stop(bevel, 0.45, {1, 1, 1}, 0.1);
    stop(bevel, 0.55, {0, 0, 0}, 0.1);
    stop(bevel, 1, {0, 0, 0}, 0.45);
    cairo_set_source(cr, bevel);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_pattern_destroy(bevel);

    // Gloss over the top half.
    cairo_save(cr);
    rounded_rect(cr, 3.5, 3.5, 25, 12, 3);
    cairo_pattern_t *gloss = cairo_pattern_create_linear(0, 3, 0, 16);
    stop(gloss, 0, {1, 1, 1}, 0.38);
    stop(gloss, 1, {1, 1, 1}, 0.04);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // The symbol: a dark drop shadow, then a pale fill with a dark rim.
    cairo_save(cr);
    cairo_translate(cr, 16.8, 17.6);
    cairo_scale(cr, 8.6, 8.6);
    symbol_path(cr, k);
    source(cr, darken(base, 0.65), 0.75);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 16, 16.4);
    cairo_scale(cr, 8.6, 8.6);
    symbol_path(cr, k);
    cairo_restore(cr);
    cairo_pattern_t *face_fill = cairo_pattern_create_linear(0, 8, 0, 25);
    stop(face_fill, 0, {1, 1, 1});
    stop(face_fill, 1, lighten(base, 0.55));
    cairo_set_source(cr, face_fill);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face_fill);
    source(cr, darken(base, 0.55));
    cairo_set_line_width(cr, 1.1);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

Picture draw_tiles() {
    cairo_surface_t *s = new_surface(192, 32);
    cairo_t *cr = cairo_create(s);
    // No mask colour anywhere: the game cuts the squares from a scratch copy that it never
    // clears, so a hole would show stale memory. The corners take the well's darkest blue.
    source(cr, NIGHT);
    cairo_paint(cr);
    for (int k = 1; k <= 5; k++)
        draw_block(cr, 32 * k, 0, 32, k);
    cairo_destroy(cr);
    Picture p = picture_from_surface(s, false, 0);
    cairo_surface_destroy(s);
    return p;
}

Picture draw_well() {
    const int w = 192, h = 384;
    cairo_surface_t *s = new_surface(w, h);
    cairo_t *cr = cairo_create(s);
    cairo_pattern_t *g = cairo_pattern_create_linear(0, 0, 0, h);
    stop(g, 0, rgb(16, 20, 50));
    stop(g, 0.6, rgb(12, 14, 36));
    stop(g, 1, rgb(22, 16, 44));
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);

    // Faint cell seams, so the player can judge columns and rows at a glance.
    cairo_set_line_width(cr, 1);
    for (int x = 32; x < w; x += 32) {
        cairo_move_to(cr, x + 0.5, 0);
        cairo_line_to(cr, x + 0.5, h);
    }
    for (int y = 32; y < h; y += 32) {
        cairo_move_to(cr, 0, y + 0.5);
        cairo_line_to(cr, w, y + 0.5);
    }
    cairo_set_source_rgba(cr, 0.55, 0.65, 1, 0.07);
    cairo_stroke(cr);
    // Small glints where the seams cross.
    for (int x = 32; x < w; x += 32)
        for (int y = 32; y < h; y += 32) {
            cairo_rectangle(cr, x - 1, y - 1, 3, 3);
        }
    cairo_set_source_rgba(cr, 0.6, 0.75, 1, 0.12);
    cairo_fill(cr);

    // Soft light falling from the top and a darker floor: depth without distraction.
    cairo_pattern_t *light = cairo_pattern_create_radial(w / 2.0, -40, 10, w / 2.0, -40, 260);
    stop(light, 0, rgb(90, 110, 220), 0.22);
    stop(light, 1, rgb(90, 110, 220), 0);
    cairo_set_source(cr, light);
    cairo_paint(cr);
    cairo_pattern_destroy(light);
    cairo_pattern_t *side = cairo_pattern_create_linear(0, 0, w, 0);
    stop(side, 0, {0, 0, 0}, 0.35);
    stop(side, 0.12, {0, 0, 0}, 0);
    stop(side, 0.88, {0, 0, 0}, 0);
    stop(side, 1, {0, 0, 0}, 0.35);
    cairo_set_source(cr, side);
    cairo_paint(cr);
    cairo_pattern_destroy(side);

    cairo_destroy(cr);
    Picture p = picture_from_surface(s, false, 0);
    cairo_surface_destroy(s);
    return p;
}

// A fixed-seed generator for the scattered decoration.
static double scatter(unsigned &seed) {
    seed = seed * 1103515245u + 12345u;
    return double(seed >> 8 & 0xffff) / 65536.0;
}

// Deep blue-violet backdrop with drifting, blurred-looking blocks: the shared look of the
// match and menu screens.
static void paint_backdrop(cairo_t *cr, unsigned seed, double block_alpha) {
    cairo_pattern_t *g = cairo_pattern_create_linear(0, 0, 640, 480);
    stop(g, 0, rgb(54, 30, 112));
    stop(g, 0.55, rgb(28, 40, 116));
    stop(g, 1, rgb(14, 84, 128));
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);

    // Diagonal bands of light.
    for (int i = 0; i < 5; i++) {
        double x = -200 + i * 190;
        cairo_move_to(cr, x, 480);
        cairo_line_to(cr, x + 360, 0);
        cairo_line_to(cr, x + 360 + 60 + 20 * (i % 2), 0);
        cairo_line_to(cr, x + 60 + 20 * (i % 2), 480);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
    cairo_fill(cr);

    // Blocks drifting at three depths: far ones small and dim, near ones large and softer.
    for (int i = 0; i < 34; i++) {
        double depth = scatter(seed);
        double size = 22 + depth * 60;
        double x = scatter(seed) * 700 - 30, y = scatter(seed) * 540 - 30;
        double angle = (scatter(seed) - 0.5) * 0.9;
        int k = 1 + int(scatter(seed) * 5) % 5;
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, angle);
        cairo_push_group(cr);
        draw_block(cr, -size / 2, -size / 2, size, k);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, block_alpha * (0.35 + 0.65 * (1 - depth)));
        cairo_restore(cr);
    }

    // A gentle vignette keeps the edges quiet.
    cairo_pattern_t *v = cairo_pattern_create_radial(320, 240, 120, 320, 240, 460);
    stop(v, 0, {0, 0, 0}, 0);
    stop(v, 1, {0, 0, 0}, 0.5);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    cairo_pattern_destroy(v);
}

// The game's name as a chunky two-tone logo, centred on cx with its baseline at y.
static void draw_logo(cairo_t *cr, double cx, double y, double size) {
    set_font(cr, DISPLAY_FACE, size);
    const char *first = "STACK", *second = "SWAP";
    double gap = size * 0.06;
    double w1 = text_advance(cr, first), w2 = text_advance(cr, second);
    double x = cx - (w1 + gap + w2) / 2;
    cairo_save(cr);
    // A forward lean gives it speed.
    cairo_matrix_t shear = {1, 0, -0.12, 1, 0.12 * y, 0};
    cairo_transform(cr, &shear);

    auto word_path = [&](double dx, double dy) {
        cairo_new_path(cr);
        cairo_move_to(cr, x + dx, y + dy);
        cairo_text_path(cr, first);
        cairo_move_to(cr, x + w1 + gap + dx, y + dy);
        cairo_text_path(cr, second);
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // Deep shadow with a violet rim that lifts it off a black screen, then a thick dark
    // outline, then the faces.
    word_path(size * 0.04, size * 0.07);
    source(cr, rgb(84, 46, 160));
    cairo_set_line_width(cr, size * 0.16 + 4);
    cairo_stroke(cr);
    word_path(size * 0.04, size * 0.07);
    source(cr, rgb(6, 4, 20));
    cairo_set_line_width(cr, size * 0.16);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    word_path(0, 0);
    source(cr, rgb(10, 8, 34));
    cairo_set_line_width(cr, size * 0.13);
    cairo_stroke(cr);
    word_path(0, 0);
    source(cr, rgb(250, 250, 255));
    cairo_set_line_width(cr, size * 0.045);
    cairo_stroke(cr);

    double top = y - size * 0.72;
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, first);
    cairo_pattern_t *warm = cairo_pattern_create_linear(0, top, 0, y);
    stop(warm, 0, rgb(255, 238, 110));
    stop(warm, 0.5, rgb(255, 170, 40));
    stop(warm, 0.52, rgb(246, 120, 30));
    stop(warm, 1, rgb(236, 62, 70));
    cairo_set_source(cr, warm);
    cairo_fill(cr);
    cairo_pattern_destroy(warm);

    cairo_new_path(cr);
    cairo_move_to(cr, x + w1 + gap, y);
    cairo_text_path(cr, second);
    cairo_pattern_t *cool = cairo_pattern_create_linear(0, top, 0, y);
    stop(cool, 0, rgb(170, 255, 236));
    stop(cool, 0.5, rgb(60, 210, 200));
    stop(cool, 0.52, rgb(40, 150, 230));
    stop(cool, 1, rgb(110, 70, 230));
    cairo_set_source(cr, cool);
    cairo_fill(cr);
    cairo_pattern_destroy(cool);

    // A thin shine along the top of the letters.
    cairo_save(cr);
    word_path(0, 0);
    cairo_clip(cr);
    cairo_rectangle(cr, x - 20, top - 10, w1 + gap + w2 + 40, size * 0.2);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

// Two blocks trading places, with curved arrows: the game in one glance.
static void draw_swap_motif(cairo_t *cr, double cx, double cy, double size, int left, int right) {
    draw_block(cr, cx - size - 2, cy - size / 2, size, left);
    draw_block(cr, cx + 2, cy - size / 2, size, right);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int side = -1; side <= 1; side += 2) {
        double r = size * 0.62, ay = cy + side * size * 0.55;
        cairo_new_path(cr);
        if (side < 0)
            cairo_arc(cr, cx, ay + r * 0.55, r, PI + 0.5, 2 * PI - 0.5);
        else
            cairo_arc(cr, cx, ay - r * 0.55, r, 0.5, PI - 0.5);
        cairo_set_line_width(cr, size * 0.22);
        source(cr, rgb(10, 8, 34));
        cairo_stroke_preserve(cr);
        cairo_set_line_width(cr, size * 0.1);
        source(cr, rgb(255, 255, 255));
        cairo_stroke(cr);
        // Arrow heads at the ends the blocks are heading for.
        double a = side < 0 ? 2 * PI - 0.5 : PI - 0.5;
        double ex = cx + r * cos(a), ey = (side < 0 ? ay + r * 0.55 : ay - r * 0.55) + r * sin(a);
        double dir = a + (side < 0 ? PI / 2 : PI / 2);
        cairo_new_path(cr);
        cairo_move_to(cr, ex + cos(dir) * size * 0.22, ey + sin(dir) * size * 0.22);
        cairo_line_to(cr, ex + cos(dir + 2.3) * size * 0.18, ey + sin(dir + 2.3) * size * 0.18);
        cairo_line_to(cr, ex + cos(dir - 2.3) * size * 0.18, ey + sin(dir - 2.3) * size * 0.18);
        cairo_close_path(cr);
        source(cr, rgb(10, 8, 34));
        cairo_set_line_width(cr, size * 0.12);
        cairo_stroke_preserve(cr);
        source(cr, rgb(255, 255, 255));
        cairo_fill(cr);
    }
}

// A staircase of blocks rising from a bottom corner (mirrored for the right side).
static void draw_block_stack(cairo_t *cr, double x0, double bottom, double size, bool mirror) {
    static const int heights[5] = {4, 3, 2, 2, 1};
    static const int colours[5][4] = {
        {2, 4, 1, 3}, {5, 1, 2, 0}, {3, 2, 0, 0}, {4, 5, 0, 0}, {1, 0, 0, 0}};
    for (int c = 0; c < 5; c++)
        for (int r = 0; r < heights[c]; r++) {
            int k = colours[c][r];
            if (mirror) k = 1 + (k + 1) % 5;
            double x = mirror ? x0 - (c + 1) * size : x0 + c * size;
            draw_block(cr, x, bottom - (r + 1) * size, size, k);
        }
}

Picture draw_title() {
    cairo_surface_t *s = new_surface(640, 480);
    cairo_t *cr = cairo_create(s);
    // Everything left transparent becomes the mask colour, through which the sparks show.
    draw_logo(cr, 322, 170, 150);
    draw_block_stack(cr, 0, 480, 36, false);
    draw_block_stack(cr, 640, 480, 36, true);
    draw_swap_motif(cr, 320, 34, 30, 2, 4);

    set_font(cr, DISPLAY_FACE, 30);
    const char *prompt = "PRESS ANY KEY";
    double w = text_advance(cr, prompt);
    outlined_text(cr, 320 - w / 2, 452, prompt, 5, 1, rgb(255, 255, 200));

    cairo_destroy(cr);
    Picture p = picture_from_surface(s, true, 0);
    cairo_surface_destroy(s);
    return p;
}

Picture draw_match_background() {
    cairo_surface_t *s = new_surface(640, 480);
    cairo_t *cr = cairo_create(s);
    paint_backdrop(cr, 7, 0.5);
    // A calmer strip along the top where the scores sit.
    cairo_pattern_t *top = cairo_pattern_create_linear(0, 0, 0, 48);
    stop(top, 0, {0, 0, 0}, 0.45);
    stop(top, 1, {0, 0, 0}, 0.15);
    cairo_set_source(cr, top);
    cairo_rectangle(cr, 0, 0, 640, 48);
    cairo_fill(cr);
    cairo_pattern_destroy(top);
    // The two blocks trading places between the wells, under the clock.
    draw_swap_motif(cr, 320, 300, 40, 1, 5);
    cairo_destroy(cr);
    Picture p = picture_from_surface(s, false, 0);
    cairo_surface_destroy(s);
    return p;
}

Picture draw_menu_background() {
    cairo_surface_t *s = new_surface(640, 480);
    cairo_t *cr = cairo_create(s);
    paint_backdrop(cr, 3, 0.7);
    draw_logo(cr, 320, 190, 130);
    draw_block_stack(cr, 640, 480, 40, true);

    set_font(cr, DISPLAY_FACE, 28);
    const char *tagline = "SWAP  \xe2\x80\xa2  MATCH  \xe2\x80\xa2  CHAIN";
    double w = text_advance(cr, tagline);
    outlined_text(cr, 320 - w / 2, 246, tagline, 5, 0.85, rgb(220, 230, 255));

    // The menu panel: the game writes its three lines at x 60, y 350 to 390 in an 8-pixel
    // font, so this stays dark and plain.
    rounded_rect(cr, 40.5, 332.5, 232, 78, 8);
    source(cr, rgb(8, 8, 24), 0.82);
    cairo_fill_preserve(cr);
    source(cr, rgb(140, 160, 255), 0.5);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_destroy(cr);
    Picture p = picture_from_surface(s, false, 0);
    cairo_surface_destroy(s);
    return p;
}

// The four corner brackets of a cursor frame as one path.
static void bracket_path(cairo_t *cr, double len) {
    cairo_new_path(cr);
    for (int corner = 0; corner < 4; corner++) {
        double x = corner % 2 ? 73 : 3, y = corner / 2 ? 41 : 3;
        double dx = corner % 2 ? -1 : 1, dy = corner / 2 ? -1 : 1;
        cairo_move_to(cr, x + dx * len, y);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x, y + dy * len);
    }
}

Picture draw_cursor(int phase) {
    // The frame lives in the 6-pixel margin around the two cells; the cells stay clear. The
    // first phase is a full white frame with heavy corners, the second gold corners alone, so
    // the blink reads even out of the corner of the eye.
    cairo_surface_t *s = new_surface(76, 44);
    cairo_t *cr = cairo_create(s);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    const double len = 13;
    // Every dark outline first, so none of them cuts across a bright stroke.
    source(cr, rgb(10, 8, 34));
    if (phase == 0) {
        rounded_rect(cr, 3, 3, 70, 38, 4);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
    }
    bracket_path(cr, len);
    cairo_set_line_width(cr, 6);
    cairo_stroke(cr);
    if (phase == 0) {
        rounded_rect(cr, 3, 3, 70, 38, 4);
        source(cr, rgb(255, 255, 255));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    bracket_path(cr, len);
    source(cr, phase == 0 ? rgb(255, 255, 220) : rgb(255, 186, 40));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    cairo_destroy(cr);
    // Clear the cells outright so no stray edge pixel lands on a block.
    Picture p = picture_from_surface(s, true, 0x0a0822);
    for (int y = 6; y < 38; y++)
        for (int x = 6; x < 70; x++) {
            uint8_t *c = &p.rgb[(size_t(y) * 76 + x) * 3];
            c[0] = MASK_R, c[1] = MASK_G, c[2] = MASK_B;
        }
    cairo_surface_destroy(s);
    return p;
}

Picture draw_chains() {
    cairo_surface_t *s = new_surface(384, 32);
    cairo_t *cr = cairo_create(s);
    for (int i = 0; i < 12; i++) {
        double cx = 32 * i + 16, cy = 16;
        // Colour heats up with the chain: teal, gold, orange, red, then hot magenta.
        double t = i / 11.0;
        Rgb c = t < 0.33   ? mix(rgb(40, 200, 190), rgb(252, 196, 38), t / 0.33)
                : t < 0.66 ? mix(rgb(252, 196, 38), rgb(236, 62, 70), (t - 0.33) / 0.33)
                           : mix(rgb(236, 62, 70), rgb(220, 60, 230), (t - 0.66) / 0.34);
        // A round badge for small chains, a burst of points for the big ones.
        int points = i < 3 ? 0 : 6 + i / 2;
        cairo_new_path(cr);
        if (points == 0) {
            cairo_arc(cr, cx, cy, 14, 0, 2 * PI);
        } else {
            for (int p = 0; p < 2 * points; p++) {
                double a = -PI / 2 + p * PI / points, r = p % 2 ? 12.2 : 15.3;
                cairo_line_to(cr, cx + r * cos(a), cy + r * sin(a));
            }
            cairo_close_path(cr);
        }
        cairo_pattern_t *g = cairo_pattern_create_linear(0, 2, 0, 30);
        stop(g, 0, lighten(c, 0.35));
        stop(g, 1, darken(c, 0.3));
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        source(cr, rgb(10, 8, 34));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);

        char label[8];
        snprintf(label, sizeof label, "\xc3\x97%d", i + 1); // "×n"
        set_font(cr, SANS_BOLD_FACE, i < 9 ? 14 : 12.5);
        cairo_text_extents_t e;
        cairo_text_extents(cr, label, &e);
        double x = cx - e.width / 2 - e.x_bearing, y = cy - e.height / 2 - e.y_bearing;
        outlined_text(cr, x, y, label, 3, 1, rgb(255, 255, 255));
    }
    cairo_destroy(cr);
    Picture p = picture_from_surface(s, true, 0x0a0822);
    cairo_surface_destroy(s);
    return p;
}
