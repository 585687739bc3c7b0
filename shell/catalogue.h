// The asset catalogue: the 17 entries of blocks.dat in their fixed order, and what each must be,
// made from the list in catalogue.def.
#pragma once
#include <allegro.h>

#include "catalogue_entries.h"

struct CatalogueEntry {
    const char *name; // the NAME property the entry carries in blocks.dat
    int type;         // DAT_BITMAP, DAT_FONT, DAT_MIDI or DAT_SAMPLE
    int min_width;    // pixels; 0 where no size is required
    int min_height;   // pixels
    const char *use;
};

extern const CatalogueEntry catalogue[ASSET_COUNT];

// Checks a loaded datafile against the catalogue. Returns null when it serves the game,
// otherwise a sentence naming the first entry at fault (kept in a static buffer).
const char *check_catalogue(const DATAFILE *data);
