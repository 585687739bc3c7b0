// The two music pieces of the built blocks.dat parse and play for long enough before they loop.
// The library measures a piece by playing it through its MIDI player, which needs the timer of
// a full start-up: this program runs under a virtual X server.
#include <allegro.h>
#include <gtest/gtest.h>

#include "shell/catalogue.h"

class Music : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(allegro_init(), 0) << allegro_error;
        ASSERT_EQ(install_timer(), 0);
        ASSERT_EQ(install_sound(DIGI_NONE, MIDI_NONE, nullptr), 0) << allegro_error;
        set_color_depth(16);
        data = load_datafile(BLOCKS_DAT);
    }
    static DATAFILE *data;
};

DATAFILE *Music::data = nullptr;

TEST_F(Music, BothPiecesLastAtLeast45Seconds) {
    ASSERT_NE(data, nullptr) << BLOCKS_DAT;
    for (AssetEntry entry : {TITLE_MID, MATCH_MID}) {
        ASSERT_EQ(data[entry].type, DAT_MIDI);
        MIDI *m = static_cast<MIDI *>(data[entry].dat);
        EXPECT_GE(get_midi_length(m), 45) << "entry " << entry;
    }
}
