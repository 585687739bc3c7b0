// The two game fonts, rendered hinted at one bit per pixel with FreeType, and their grid picture.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "generator.h"

// Renders characters 32 to 126 of two typefaces into one-bit boxes, then measures, draws and lays
// out text from those boxes. Rendering takes two passes, since the box height comes from the
// tallest and deepest glyphs of the whole set. Glyphs are found by character code minus
// FIRST_CHAR, so their order must not change. A typeface that cannot be opened gives a font
// without glyphs, which must not be used to measure or draw printable text.
static const char *TEXT_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
static const char *HEADING_FACE = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf";

// One glyph as FreeType renders it, before it is placed in its box.
struct RawGlyph {
    int left, top, advance; // pixels: bearing, height above the baseline, pen advance
    int w, h;
    std::vector<uint8_t> bits;
};

static RawGlyph render_glyph(FT_Face face, int c) {
    RawGlyph g{};
    // A character that fails to load comes back empty but still takes its place in the list, so
    // later indices stay right.
    if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) return g;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap &bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    // The advance is in 64ths of a pixel: 832 becomes 13.
    g.advance = int(slot->advance.x >> 6);
    g.w = int(bm.width);
    g.h = int(bm.rows);
    g.bits.resize(size_t(g.w) * g.h);
    for (int y = 0; y < g.h; y++)
        for (int x = 0; x < g.w; x++) {
            const unsigned char *row = bm.buffer + y * bm.pitch;
            // Eight pixels share a byte, leftmost in the highest bit: x = 10 is bit 5 of the
            // second byte. The bits are copied out because the next load reuses the glyph slot.
            g.bits[size_t(y) * g.w + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        }
    return g;
}

// Renders printable ASCII from a face at `pixels`, with `top_gap` empty rows above the tallest
// glyph and `tracking` extra pixels after every glyph.
static BitmapFont render_font(const char *path, int pixels, int top_gap, int tracking) {
    BitmapFont font{};
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library)) return font;
    if (FT_New_Face(library, path, 0, &face)) {
        fprintf(stderr, "cannot open typeface %s\n", path);
        FT_Done_FreeType(library);
        return font;
    }
    // The 0 makes the width follow the height. This is the nominal type size; the box height is
    // worked out below.
    FT_Set_Pixel_Sizes(face, 0, pixels);
    std::vector<RawGlyph> raw;
    int ascent = 0, descent = 0;
    for (int c = FIRST_CHAR; c <= LAST_CHAR; c++) {
        raw.push_back(render_glyph(face, c));
        const RawGlyph &g = raw.back();
        if (g.h == 0) continue;
        ascent = std::max(ascent, g.top);
        // Rows below the baseline: a glyph 18 high that rises 13 above it reaches 5 below.
        descent = std::max(descent, g.h - g.top);
    }
    // The raw glyphs are copies, so the typeface can be closed before they are placed.
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    font.height = top_gap + ascent + descent;
    for (const RawGlyph &g : raw) {
        // The box spans the pen advance and any ink that reaches past it on either side.
        int from = std::min(0, g.left);
        // With left -1, ink 10 wide, advance 9 and no tracking, the box runs from -1 to 9 and is
        // 10 wide, so no ink falls outside it.
        int to = std::max(g.advance, g.left + g.w) + tracking;
        Glyph out;
        out.w = std::max(1, to - from);
        out.bits.assign(size_t(out.w) * font.height, 0);
        for (int y = 0; y < g.h; y++)
            for (int x = 0; x < g.w; x++) {
                // Puts all baselines on the same row: with a gap of 2 and an ascent of 14, a glyph
                // with top 10 starts at row 6.
                int bx = g.left - from + x, by = top_gap + ascent - g.top + y;
                if (g.bits[size_t(y) * g.w + x]) out.bits[size_t(by) * out.w + bx] = 1;
            }
        font.glyphs.push_back(out);
    }
    return font;
}

BitmapFont render_text_font() { return render_font(TEXT_FACE, 18, 2, 0); }

BitmapFont render_heading_font() { return render_font(HEADING_FACE, 64, 0, 3); }

int text_width(const BitmapFont &font, const char *text) {
    int w = 0;
    for (const char *p = text; *p; p++)
        if (*p >= FIRST_CHAR && *p <= LAST_CHAR) w += font.glyphs[*p - FIRST_CHAR].w;
    return w;
}

GridImage font_grid(const BitmapFont &font) {
    // Sixteen boxes a row, each row as high as the font, one pixel of 255 around every box.
    const int per_row = 16;
    int count = int(font.glyphs.size());
    // Rounds up: 95 glyphs make 6 rows, the last with 15.
    int rows = (count + per_row - 1) / per_row;
    int width = 1;
    for (int r = 0; r < rows; r++) {
        int w = 1;
        for (int i = r * per_row; i < std::min(count, (r + 1) * per_row); i++)
            w += font.glyphs[i].w + 1;
        width = std::max(width, w);
    }
    GridImage grid;
    grid.w = width;
    grid.h = 1 + rows * (font.height + 1);
    // Starts with everything as border, so the lines between boxes and the space after shorter
    // rows need no drawing.
    grid.index.assign(size_t(grid.w) * grid.h, 255);
    for (int i = 0; i < count; i++) {
        int r = i / per_row, x0 = 1;
        for (int j = r * per_row; j < i; j++)
            x0 += font.glyphs[j].w + 1;
        // Each row of boxes takes the font height plus one border line, after the first line at
        // the top.
        int y0 = 1 + r * (font.height + 1);
        const Glyph &g = font.glyphs[i];
        for (int y = 0; y < font.height; y++)
            for (int x = 0; x < g.w; x++)
                grid.index[size_t(y0 + y) * grid.w + x0 + x] = g.bits[size_t(y) * g.w + x];
    }
    return grid;
}

void draw_font_text(cairo_t *cr, const BitmapFont &font, double x, double y, const char *text,
                    double r, double g, double b) {
    int w = text_width(font, text);
    // Empty text, or text with no printable character, needs no surface.
    if (w == 0) return;
    // The surface holds coverage only; the colour comes from the source when it is used as a mask.
    cairo_surface_t *ink = cairo_image_surface_create(CAIRO_FORMAT_A8, w, font.height);
    unsigned char *data = cairo_image_surface_get_data(ink);
    int stride = cairo_image_surface_get_stride(ink);
    memset(data, 0, size_t(stride) * font.height);
    int pen = 0;
    for (const char *p = text; *p; p++) {
        if (*p < FIRST_CHAR || *p > LAST_CHAR) continue;
        const Glyph &gl = font.glyphs[*p - FIRST_CHAR];
        for (int yy = 0; yy < font.height; yy++)
            for (int xx = 0; xx < gl.w; xx++)
                if (gl.bits[size_t(yy) * gl.w + xx]) data[yy * stride + pen + xx] = 255;
        pen += gl.w;
    }
    cairo_surface_mark_dirty(ink);
    cairo_save(cr);
    cairo_set_source_rgb(cr, r, g, b);
    // (x, y) is the top left corner of the first box, not the baseline. The save and restore
    // around it keep the caller's colour.
    cairo_mask_surface(cr, ink, x, y);
    cairo_restore(cr);
    cairo_surface_destroy(ink);
}
