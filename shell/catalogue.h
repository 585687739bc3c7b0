// The asset catalogue: the 17 entries of blocks.dat in their fixed order, and what each must be.
#pragma once
#include <allegro.h>

// Entry numbers of blocks.dat; code names an entry only through these.
enum AssetEntry {
    TITLE_BMP,    // 640x480 title picture, mask-coloured where the sparks show
    TILES_BMP,    // six 32x32 block tiles side by side; square 0 is never drawn
    WELL_BMP,     // well background, stretched to 192x384
    MATCH_BMP,    // match background, stretched to 640x480
    CURSOR_A_BMP, // cursor frame while bit 4 of tick_count is 0
    CURSOR_B_BMP, // cursor frame while bit 4 of tick_count is 1
    CHAIN_BMP,    // twelve 32x32 chain pictures side by side
    MENU_BMP,     // menu background, stretched to 640x480
    TEXT_FONT,    // scores, clock, names, table rows
    HEADING_FONT, // headings and end-of-match banners
    TITLE_MID,    // title music, looped
    MATCH_MID,    // match music, looped
    MENU_SPL,     // menu chime
    START_SPL,    // match start
    CLEAR_SPL,    // a well clears lines (played at double speed)
    WARNING_SPL,  // 15 seconds left
    TIMEUP_SPL,   // half a second left
    ASSET_COUNT
};

struct CatalogueEntry {
    int type;       // DAT_BITMAP, DAT_FONT, DAT_MIDI or DAT_SAMPLE
    int min_width;  // pixels; 0 where no size is required
    int min_height; // pixels
    const char *use;
};

extern const CatalogueEntry catalogue[ASSET_COUNT];

// Checks a loaded datafile against the catalogue. Returns null when it serves the game,
// otherwise a sentence naming the first entry at fault (kept in a static buffer).
const char *check_catalogue(const DATAFILE *data);
