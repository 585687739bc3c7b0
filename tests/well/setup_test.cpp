// A new match: starting stacks, key sets, pictures and the players' end.
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"
#include "support/test_allegro.h"
#include "well_fixture.h"

using SetupTest = WellTest;

// The tests examine a match as it is created, before play changes it: random stacks, start values,
// keys, background pictures, block tiles and the views into the back buffer. The fixture supplies
// a one-player match, which tests replace with start or with a destroy and create pair when they
// need their own seed or two players. The helper looks for three equal colours from a cell in
// steps of dr and dc. It ignores empty cells and does no bounds check, so callers keep the third
// cell inside the array.
static bool line_of_three(const Player *p, int r, int c, int dr, int dc) {
    int k = p->cells[r][c].colour;
    return k != 0 && p->cells[r + dr][c + dc].colour == k &&
           p->cells[r + 2 * dr][c + 2 * dc].colour == k;
}

TEST_F(SetupTest, NewWellsAreEmptyAboveAndFullOfShortLinesBelow) {
    for (unsigned seed : {1u, 2u, 7u, 1234u, 99999u}) {
        // The stacks are drawn from rand() inside create_players, so the seed has to be set before
        // that call.
        srand(seed);
        destroy_players();
        create_players(2);
        for (int i = 0; i < 2; i++) {
            const Player *p = &players[i];
            for (int r = 0; r <= INCOMING_ROW; r++)
                for (int c = 0; c < WELL_COLUMNS; c++) {
                    const Cell &cell = p->cells[r][c];
                    // Rows 0 to 5 start empty. Rows 6 to 11 and the incoming row 12 are completely
                    // filled.
                    if (r < 6)
                        EXPECT_EQ(cell.colour, 0) << "row " << r;
                    else
                        EXPECT_TRUE(cell.colour >= 1 && cell.colour <= 5) << "row " << r;
                    EXPECT_EQ(cell.state, IDLE);
                    EXPECT_EQ(cell.fall_offset, 0);
                    EXPECT_EQ(cell.slide_offset, 0);
                }
            // Rows 6..12 across; down through the incoming row, which is tested against 10 and 11.
            for (int r = 6; r <= INCOMING_ROW; r++)
                for (int c = 0; c + 2 < WELL_COLUMNS; c++)
                    EXPECT_FALSE(line_of_three(p, r, c, 0, 1)) << "seed " << seed << " row " << r;
            // The last start is row 10, whose line would end in row 12.
            for (int r = 6; r + 2 <= INCOMING_ROW; r++)
                for (int c = 0; c < WELL_COLUMNS; c++)
                    EXPECT_FALSE(line_of_three(p, r, c, 1, 0)) << "seed " << seed << " col " << c;
        }
    }
}

TEST_F(SetupTest, StartValues) {
    start(2);
    for (int i = 0; i < 2; i++) {
        const Player &p = players[i];
        EXPECT_EQ(p.cursor_col, 2);
        EXPECT_EQ(p.cursor_row, 5);
        EXPECT_EQ(p.busy, 0);
        EXPECT_EQ(p.scroll, 10);
        EXPECT_EQ(p.rise_delay, 60);
        EXPECT_EQ(p.rise_countdown, 60);
        EXPECT_EQ(p.chain, 0);
        EXPECT_EQ(p.groups, nullptr);
        EXPECT_EQ(p.score, 0);
        EXPECT_EQ(p.topped_out, 0);
        EXPECT_EQ(p.cursor_frames[0], asset_bitmap(CURSOR_A_BMP));
        EXPECT_EQ(p.cursor_frames[1], asset_bitmap(CURSOR_B_BMP));
    }
    EXPECT_EQ(player_count, 2);
}

TEST_F(SetupTest, SecondPlayersStackIsDrawnFirst) {
    srand(42);
    destroy_players();
    create_players(2);
    Cell second[WELL_ROWS + 1][WELL_COLUMNS];
    // The copy has to be made before destroy_players, which frees the cells. The array has
    // WELL_ROWS + 1 rows so that the incoming row is compared too.
    memcpy(second, players[1].cells, sizeof second);
    destroy_players();
    srand(42);
    create_players(1);
    // The same seed gives a lone player the stack that player 1 had in a match of two, so player 1
    // takes the first random numbers. Changing the creation order would change every seeded match.
    EXPECT_EQ(memcmp(second, players[0].cells, sizeof second), 0);
}

TEST_F(SetupTest, KeySetsByMatch) {
    // The order is that of the key roles: up, down, left, right, swap, raise. The right-hand
    // player of two has the same set as a lone player.
    const uint8_t solo[] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL};
    const uint8_t left[] = {KEY_W, KEY_S, KEY_A, KEY_D, KEY_LSHIFT, KEY_LCONTROL};
    EXPECT_EQ(memcmp(players[0].keys, solo, 6), 0);
    start(2);
    EXPECT_EQ(memcmp(players[0].keys, left, 6), 0);
    EXPECT_EQ(memcmp(players[1].keys, solo, 6), 0);
}

TEST_F(SetupTest, KeyHeldAtMatchStartCountsAsAPress) {
    hold(KEY_LEFT);
    run_ticks(1); // taken by an earlier match, and still held
    // The first match has already moved its cursor for this key. The new cursor starts at column 2
    // and reaches 1, so a new match doesn't remember which keys were down.
    start(1);
    run_ticks(1);
    EXPECT_EQ(players[0].cursor_col, 1);
}

// The test well picture is a left colour and a right colour.
TEST_F(SetupTest, LeftWellShowsThePictureMirrored) {
    EXPECT_EQ(getpixel(players[0].background, 0, 0), test_well_left);
    // The corner opposite (0, 0) in a 192 by 384 picture, so the two samples fall in different
    // halves.
    EXPECT_EQ(getpixel(players[0].background, 191, 383), test_well_right);
    // With two players only the left well is mirrored. A lone player's well shows the picture as
    // it is.
    start(2);
    EXPECT_EQ(getpixel(players[0].background, 0, 0), test_well_right);
    EXPECT_EQ(getpixel(players[0].background, 191, 383), test_well_left);
    EXPECT_EQ(getpixel(players[1].background, 0, 0), test_well_left);
    EXPECT_EQ(getpixel(players[1].background, 191, 383), test_well_right);
}

// Square 0 of the test strip and everything past its end are mask colour.
TEST_F(SetupTest, BlockTilesKeepTheStripsTransparentPixels) {
    // The mask colour depends on the colour depth, so it is asked of a tile rather than written as
    // a constant.
    int mask = bitmap_mask_color(block_tiles[0]);
    for (int k = 0; k <= BLOCK_COLOURS; k++) {
        ASSERT_EQ(block_tiles[k]->w, 32);
        ASSERT_EQ(block_tiles[k]->h, 32);
        int expected = k == 0 ? mask : test_tile_colour(k);
        for (int y : {0, 17, 31})
            for (int x : {0, 9, 31})
                EXPECT_EQ(getpixel(block_tiles[k], x, y), expected) << k;
    }
}

TEST_F(SetupTest, WellsArePlacedInTheBackBuffer) {
    start(2);
    for (int i = 0; i < 2; i++) {
        const Player &p = players[i];
        EXPECT_EQ(p.well_x, i == 0 ? 64 : 384);
        EXPECT_EQ(p.well_y, 48);
        ASSERT_NE(p.view, nullptr);
        EXPECT_TRUE(is_sub_bitmap(p.view));
        EXPECT_EQ(p.view->w, 192);
        EXPECT_EQ(p.view->h, 384);
        // A pixel written at the view's origin must appear in the back buffer at the well's
        // corner, which shows that the two share memory and that the offset is right.
        putpixel(p.view, 0, 0, test_tile_colour(3));
        EXPECT_EQ(getpixel(back_buffer, p.well_x, 48), test_tile_colour(3));
    }
}

TEST_F(SetupTest, DestroyingPlayersFreesTheirGroups) {
    Player *p = still_player();
    // A swap stays pending for several ticks, so one tick is enough to leave a group on the list.
    hold(KEY_RSHIFT);
    run_ticks(1);
    ASSERT_EQ(count_groups(p), 1);
    destroy_players(); // the sanitizer build reports a leak if the group stays
    EXPECT_EQ(players, nullptr);
    // The count keeps its value while players is null, so code that loops up to player_count must
    // not run between destroy_players and the next create_players.
    EXPECT_EQ(player_count, 1);
    start(1);
}
