// The asset generator's shared records: pictures, fonts, music and sounds as plain data, made
// by the drawing, font, music and sound files and written out by main.cpp.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

// The entries of blocks.dat by name (AssetEntry), from the game's list; the generator writes one
// file for each.
#include "shell/catalogue_entries.h"

// A picture ready for the datafile: 24-bit pixels, with `masked` pixels in the mask colour.
struct Picture {
    int w, h;
    std::vector<uint8_t> rgb; // w * h * 3, top row first
};

// The mask colour of the library's 15- and 16-bit modes, as 24-bit bright pink.
const uint8_t MASK_R = 255, MASK_G = 0, MASK_B = 255;

// Turns a cairo ARGB surface into a picture. Pixels less than half covered become the mask
// colour when `masked`, the rest are laid over `backing` (0xRRGGBB); colours that the 15- and
// 16-bit modes would confuse with the mask are nudged away from it.
Picture picture_from_surface(cairo_surface_t *surface, bool masked, uint32_t backing);
// A surface showing a picture, the mask colour made transparent (for the contact sheet).
cairo_surface_t *surface_from_picture(const Picture &picture, bool mask_transparent);
bool is_mask(const Picture &picture, int x, int y);

const char *const SANS_BOLD_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char *const SANS_MONO_FACE = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
// A cairo face for a typeface file, loaded once and kept for the run: never through a font
// lookup, so the build draws the same glyphs on every machine that has the packages (and
// fontconfig, which leaks what it looks up, is never started).
cairo_font_face_t *face(const char *path);

// Pictures of the catalogue.
Picture draw_title();
Picture draw_tiles();
Picture draw_well();
Picture draw_match_background();
Picture draw_cursor(int phase); // 0 or 1
Picture draw_chains();
Picture draw_menu_background();
// One block tile of colour 1..5, `size` pixels square, at (x, y) (the tiles and the icon).
void draw_block(cairo_t *cr, double x, double y, double size, int k);

// A bitmap font: 95 glyphs (32..126) of one height, one bit per pixel.
struct Glyph {
    int w;                     // box width in pixels
    std::vector<uint8_t> bits; // w * height, 1 where the glyph is inked
};
struct BitmapFont {
    int height; // box height in pixels
    std::vector<Glyph> glyphs;
};
const int FIRST_CHAR = 32, LAST_CHAR = 126;

BitmapFont render_text_font();
BitmapFont render_heading_font();
int text_width(const BitmapFont &font, const char *text);
// The font as the datafile tool's grid picture: 8-bit, index 0 clear, 1 ink, 255 between boxes.
struct GridImage {
    int w, h;
    std::vector<uint8_t> index; // w * h
};
GridImage font_grid(const BitmapFont &font);
// Draws text with the font onto a cairo surface (contact sheet and artwork previews).
void draw_font_text(cairo_t *cr, const BitmapFont &font, double x, double y, const char *text,
                    double r, double g, double b);

// Standard MIDI File bytes.
std::vector<uint8_t> compose_title_music();
std::vector<uint8_t> compose_match_music();

// Mono 16-bit samples at SAMPLE_RATE.
const int SAMPLE_RATE = 22050;
struct Sound {
    std::vector<int16_t> samples;
};
Sound make_menu_sound();
Sound make_start_sound();
Sound make_clear_sound();
Sound make_warning_sound();
Sound make_timeup_sound();

// File writers; each returns false when the file could not be written.
bool write_bmp(const std::string &path, const Picture &picture);
bool write_grid_bmp(const std::string &path, const GridImage &grid);
bool write_wav(const std::string &path, const Sound &sound);
bool write_bytes(const std::string &path, const std::vector<uint8_t> &bytes);

// The review sheet of every picture and both fonts, as PNG.
struct AllAssets {
    Picture pictures[ASSET_COUNT]; // by entry; those of bitmap entries are drawn
    BitmapFont text_font, heading_font;
};
bool write_contact_sheet(const std::string &path, const AllAssets &all);

// The desktop icon as OUTDIR/stackswap-N.png for each size the menus use, as
// OUTDIR/stackswap.svg, and as OUTDIR/stackswap.ico for the Windows programs.
bool write_icons(const std::string &dir);
// The same icon as the picture the game's window shows, WINDOW_ICON_SIZE pixels square: an XPM
// picture in a C source that defines `window_icon` for the shell.
constexpr int WINDOW_ICON_SIZE = 48; // pixels, as the library's own icon
bool write_window_icon(const std::string &path);
