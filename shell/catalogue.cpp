// The catalogue table and the one check of a loaded datafile against it.
#include "catalogue.h"

#include <cstdio>

// The dat tool's type names as the library's type numbers.
#define CATALOGUE_TYPE_BMP DAT_BITMAP
#define CATALOGUE_TYPE_FONT DAT_FONT
#define CATALOGUE_TYPE_MIDI DAT_MIDI
#define CATALOGUE_TYPE_SAMP DAT_SAMPLE

// Expanded from the same list as enum AssetEntry, so an entry's index here equals its enum value
// and its position in blocks.dat; the file argument is dropped.
const CatalogueEntry catalogue[ASSET_COUNT] = {
#define CATALOGUE_ENTRY(name, type, file, min_width, min_height, use)                              \
    {#name, CATALOGUE_TYPE_##type, min_width, min_height, use},
#include "catalogue.def"
#undef CATALOGUE_ENTRY
};

// Each phrase carries its own article because it is dropped into "is %s; the game needs %s"; the
// default covers whatever other type a datafile holds.
static const char *kind_name(int type) {
    switch (type) {
    case DAT_BITMAP: return "a bitmap";
    case DAT_FONT: return "a font";
    case DAT_MIDI: return "a MIDI piece";
    case DAT_SAMPLE: return "a sample";
    default: return "an object of another kind";
    }
}

const char *check_catalogue(const DATAFILE *data) {
    static char why[200];
    int count = 0;
    // Counting stops at ASSET_COUNT, so a datafile with further entries passes; an empty one stops
    // at once with count 0.
    while (data[count].type != DAT_END && count < ASSET_COUNT)
        count++;
    // Must return before the loop below, which indexes data up to ASSET_COUNT - 1 and would run
    // past the end marker of a shorter file.
    if (count < ASSET_COUNT) {
        snprintf(why, sizeof why, "blocks.dat holds %d entries; the game needs %d.", count,
                 ASSET_COUNT);
        return why;
    }
    for (int i = 0; i < ASSET_COUNT; i++) {
        const CatalogueEntry &want = catalogue[i];
        if (data[i].type != want.type || data[i].dat == nullptr) {
            snprintf(why, sizeof why, "blocks.dat entry %d (%s) is %s; the game needs %s.", i,
                     want.use, kind_name(data[i].type), kind_name(want.type));
            return why;
        }
        // The cast relies on the type and null checks above. Sizes are minimums: a larger picture
        // passes, and a minimum of 0 accepts any.
        if (want.type == DAT_BITMAP) {
            const BITMAP *picture = static_cast<const BITMAP *>(data[i].dat);
            if (picture->w < want.min_width || picture->h < want.min_height) {
                snprintf(why, sizeof why,
                         "blocks.dat entry %d (%s) is %dx%d pixels; the game needs at least %dx%d.",
                         i, want.use, picture->w, picture->h, want.min_width, want.min_height);
                return why;
            }
        }
    }
    return nullptr;
}
