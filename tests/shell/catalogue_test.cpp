// The catalogue check that guards start-up against a short or wrong datafile.
#include <gtest/gtest.h>

#include <string>

#include "shell/shell.h"
#include "support/test_allegro.h"

// Checks that check_catalogue returns null for a usable datafile and otherwise a sentence naming
// the first thing wrong. The refusal tests each spoil one entry of a copy, so the shared assets
// stay intact for later tests. The copy is one static array, refilled on each call along with its
// end marker, so a new call undoes earlier damage.
static DATAFILE *copy_of_assets() {
    static DATAFILE copy[ASSET_COUNT + 1];
    for (int i = 0; i <= ASSET_COUNT; i++)
        copy[i] = assets[i];
    return copy;
}

TEST(Catalogue, TheTestCatalogueServesTheGame) { EXPECT_EQ(check_catalogue(assets), nullptr); }

TEST(Catalogue, ShortFileIsNamedWithItsCount) {
    DATAFILE *data = copy_of_assets();
    // Numbers from the list, so that adding an entry leaves this test as it is.
    data[ASSET_COUNT - 1].type = DAT_END;
    const char *why = check_catalogue(data);
    // Stops the test here on null, since building a std::string from a null pointer is undefined.
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), "blocks.dat holds " + std::to_string(ASSET_COUNT - 1) +
                                    " entries; the game needs " + std::to_string(ASSET_COUNT) +
                                    ".");
}

TEST(Catalogue, WrongKindNamesTheEntry) {
    DATAFILE *data = copy_of_assets();
    data[HEADING_FONT] = assets[MENU_BMP];
    const char *why = check_catalogue(data);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), "blocks.dat entry " + std::to_string(HEADING_FONT) +
                                    " (heading font) is a bitmap; the game needs a font.");
}

TEST(Catalogue, PictureTooSmallNamesItsSize) {
    DATAFILE *data = copy_of_assets();
    // The height of 32 is just enough, so the width alone causes the refusal.
    data[CHAIN_BMP] = assets[TILES_BMP]; // 192x32 where 384x32 is needed
    const char *why = check_catalogue(data);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(std::string(why), "blocks.dat entry " + std::to_string(CHAIN_BMP) +
                                    " (chain pictures) is 192x32 pixels; the game needs at least "
                                    "384x32.");
}

TEST(Catalogue, ExtraEntriesAreIgnored) {
    static DATAFILE longer[ASSET_COUNT + 2];
    for (int i = 0; i < ASSET_COUNT; i++)
        longer[i] = assets[i];
    // The extra entry takes the end marker's usual slot, which moves the marker one further on.
    longer[ASSET_COUNT] = assets[0];
    longer[ASSET_COUNT + 1].type = DAT_END;
    EXPECT_EQ(check_catalogue(longer), nullptr);
}
