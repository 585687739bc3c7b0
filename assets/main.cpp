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

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--icons") return write_icons(argv[2]) ? 0 : 1;
    if (argc < 2) {
        fprintf(stderr, "usage: %s OUTDIR [SHEET.png] | --icons OUTDIR\n", argv[0]);
        return 2;
    }
    std::string dir = std::string(argv[1]) + "/";
    AllAssets all;
    all.pictures[0] = draw_title();
    all.pictures[1] = draw_tiles();
    all.pictures[2] = draw_well();
    all.pictures[3] = draw_match_background();
    all.pictures[4] = draw_cursor(0);
    all.pictures[5] = draw_cursor(1);
    all.pictures[6] = draw_chains();
    all.pictures[7] = draw_menu_background();
    all.text_font = render_text_font();
    all.heading_font = render_heading_font();
    if (all.text_font.glyphs.empty() || all.heading_font.glyphs.empty()) return 1;
    if (!text_font_fits(all.text_font) || !heading_font_fits(all.heading_font)) {
        fprintf(stderr, "a font is too large for the places the game prints it\n");
        return 1;
    }

    static const char *picture_files[8] = {"title.bmp",    "tiles.bmp",    "well.bmp",  "match.bmp",
                                           "cursor_a.bmp", "cursor_b.bmp", "chain.bmp", "menu.bmp"};
    bool ok = true;
    for (int i = 0; i < 8; i++)
        ok = ok && write_bmp(dir + picture_files[i], all.pictures[i]);
    ok = ok && write_grid_bmp(dir + "text_font.bmp", font_grid(all.text_font));
    ok = ok && write_grid_bmp(dir + "heading_font.bmp", font_grid(all.heading_font));
    ok = ok && write_bytes(dir + "title.mid", compose_title_music());
    ok = ok && write_bytes(dir + "match.mid", compose_match_music());
    ok = ok && write_wav(dir + "menu.wav", make_menu_sound());
    ok = ok && write_wav(dir + "start.wav", make_start_sound());
    ok = ok && write_wav(dir + "clear.wav", make_clear_sound());
    ok = ok && write_wav(dir + "warning.wav", make_warning_sound());
    ok = ok && write_wav(dir + "timeup.wav", make_timeup_sound());
    if (ok && argc > 2) ok = write_contact_sheet(argv[2], all);
    if (!ok) {
        fprintf(stderr, "could not write the assets into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
