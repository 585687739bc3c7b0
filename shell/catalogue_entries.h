// Entry numbers of blocks.dat, from the list in catalogue.def; code names an entry only through
// these. Free of the library, so the asset generator, which makes the file, shares them.
#pragma once

enum AssetEntry {
#define CATALOGUE_ENTRY(name, ...) name,
#include "catalogue.def"
#undef CATALOGUE_ENTRY
    ASSET_COUNT
};
