// stackswap-assets OUTDIR [SHEET.png]: draws, renders, composes and synthesizes every object of
// blocks.dat into OUTDIR as files the datafile tool grabs, and optionally the contact sheet.
#include <cstdio>
#include <string>

#include "generator.h"

// The scoreboard's fixed areas hold the text font only within these limits.
static bool text_font_fits(const BitmapFont &f) {
    bool ok = f.height <= 25 && text_width(f, "2:00") <= 60 && text_width(f, "0:00") <= 60 &&
              text_width(f, "8888888") <= 100;
    for (const Glyph &g : f.glyphs)
        for (int x = 0; x < 2 * g.w; x++)
            ok = ok && !g.bits[x];
    return ok;
}

static bool heading_font_fits(const BitmapFont &f) {
    return text_width(f, "New High Score!") <= 560 && text_width(f, "LOSE") <= 176 &&
           text_width(f, "HIGH SCORES") <= 560;
}

// The file names of the entries, from the game's list.
static const char *const entry_files[ASSET_COUNT] = {
#define CATALOGUE_ENTRY(name, type, file, ...) file,
#include "shell/catalogue.def"
#undef CATALOGUE_ENTRY
};

// Writes what the entry holds to path; false when the file could not be written. A new entry
// needs its case here, which the compiler asks for.
static bool write_entry(AssetEntry entry, const std::string &path, const AllAssets &all) {
    switch (entry) {
    case TITLE_BMP:
    case TILES_BMP:
    case WELL_BMP:
    case MATCH_BMP:
    case CURSOR_A_BMP:
    case CURSOR_B_BMP:
    case CHAIN_BMP:
    case MENU_BMP: return write_bmp(path, all.pictures[entry]);
    case TEXT_FONT: return write_grid_bmp(path, font_grid(all.text_font));
    case HEADING_FONT: return write_grid_bmp(path, font_grid(all.heading_font));
    case TITLE_MID: return write_bytes(path, compose_title_music());
    case MATCH_MID: return write_bytes(path, compose_match_music());
    case MENU_SPL: return write_wav(path, make_menu_sound());
    case START_SPL: return write_wav(path, make_start_sound());
    case CLEAR_SPL: return write_wav(path, make_clear_sound());
    case WARNING_SPL: return write_wav(path, make_warning_sound());
    case TIMEUP_SPL: return write_wav(path, make_timeup_sound());
    case ASSET_COUNT: break;
    }
    return false;
}

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return write_icons(argv[2]) ? 0 : 1;
    if (argc == 3 && std::string(argv[1]) == "--window-icon")
        return write_window_icon(argv[2]) ? 0 : 1;
    if (argc < 2) {
        fprintf(stderr, "usage: %s OUTDIR [SHEET.png] | --icons OUTDIR | --window-icon FILE.c\n",
                argv[0]);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    AllAssets all;
    all.pictures[TITLE_BMP] = draw_title();
    all.pictures[TILES_BMP] = draw_tiles();
    all.pictures[WELL_BMP] = draw_well();
    all.pictures[MATCH_BMP] = draw_match_background();
    all.pictures[CURSOR_A_BMP] = draw_cursor(0);
    all.pictures[CURSOR_B_BMP] = draw_cursor(1);
    all.pictures[CHAIN_BMP] = draw_chains();
    all.pictures[MENU_BMP] = draw_menu_background();
    all.text_font = render_text_font();
    all.heading_font = render_heading_font();
    if (all.text_font.glyphs.empty() || all.heading_font.glyphs.empty()) return 1;
    if (!text_font_fits(all.text_font) || !heading_font_fits(all.heading_font)) {
        fprintf(stderr, "a font is too large for the places the game prints it\n");
        return 1;
    }

    bool ok = true;
    for (int i = 0; i < ASSET_COUNT; i++)
        ok = ok && write_entry(AssetEntry(i), dir + entry_files[i], all);
    if (ok && argc > 2) ok = write_contact_sheet(argv[2], all);
    if (!ok) {
        fprintf(stderr, "could not write the assets into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
