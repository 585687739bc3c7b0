// The scores and clock of the match screen, and the darkened wells with their banners.
#include <gtest/gtest.h>

#include <string>

#include "present/present.h"
#include "present_fixture.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace {

// Compares the drawn scores, clock and end-of-match banners pixel by pixel with pictures the tests
// build themselves. Scoreboard supplies a back buffer filled with a sentinel colour and a separate
// match background; each test adds players whose views lie in that buffer, sets the global scores
// or time_left, draws, and then compares. Results reuses this setup and reduces each well to masks
// of exactly white and exactly black pixels, which separate banner text from its shadow.
class Scoreboard : public testing::Test {
  protected:
    BITMAP *back_buffer = nullptr;
    BITMAP *match_background = nullptr;
    int sentinel = 0;

    void SetUp() override {
        sentinel = makecol(200, 0, 200);
        back_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        match_background = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        clear_to_color(match_background, test_match_colour);
        // The sentinel differs from the match background, so a pixel nobody drew can be told from
        // one that was wiped.
        clear_to_color(back_buffer, sentinel);
        time_left = MATCH_TICKS;
    }
    void TearDown() override {
        // Players go first because their views are sub-bitmaps of back_buffer.
        free_test_players();
        destroy_bitmap(match_background);
        destroy_bitmap(back_buffer);
        // The drawing mode is global, so it is reset here for whichever test runs next.
        solid_mode();
    }

    // Pixels of area in the back buffer that differ from the match background with text printed
    // in white at (x, y).
    int differences(const ScreenBox &area, const std::string &text, int x, int y) {
        BITMAP *expected = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        blit(match_background, expected, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        // Background colour -1 prints only the glyph pixels, leaving the copied background visible
        // between them.
        textout_ex(expected, asset_font(TEXT_FONT), text.c_str(), x, y, white, -1);
        int count = 0;
        // Text left over from an earlier pass counts as a difference too, so a result of 0 also
        // proves the area was wiped.
        for (int j = area.y; j < area.y + area.height; j++)
            for (int i = area.x; i < area.x + area.width; i++)
                if (rgb_at(back_buffer, i, j) != rgb_at(expected, i, j)) count++;
        destroy_bitmap(expected);
        return count;
    }
    int width_of(const std::string &text) {
        return text_length(asset_font(TEXT_FONT), text.c_str());
    }
};

// Whole seconds, rounded down; each pass wipes the last pass's text.
TEST_F(Scoreboard, ClockShowsMinutesAndWholeSeconds) {
    // 7199 ticks at 60 a second are 119 whole seconds, shown as 1:59; 59 ticks are still 0:00.
    const struct {
        int32_t ticks;
        const char *text;
    } cases[] = {{7200, "2:00"}, {7199, "1:59"}, {3600, "1:00"}, {3599, "0:59"},
                 {60, "0:01"},   {59, "0:00"},   {0, "0:00"}};
    make_test_players(1, back_buffer);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ticks);
        time_left = c.ticks;
        draw_scoreboard(back_buffer, match_background);
        EXPECT_EQ(differences(CLOCK_BOX, c.text, CLOCK_CENTRE - width_of(c.text) / 2, CLOCK_TOP),
                  0);
    }
}

// Player 1's score starts at its well's left edge, player 2's ends at its well's right edge,
// whatever their lengths.
TEST_F(Scoreboard, ScoresStartAndEndAboveTheirWells) {
    // Long scores are followed by short ones, 12345 by 5 and 1234567 by 10, so digits that were
    // not wiped would show. The last value is the largest an int32_t holds.
    const struct {
        int32_t left, right;
    } cases[] = {{0, 0}, {7, 12345}, {1234567, 5}, {10, 2147483647}};
    make_test_players(2, back_buffer);
    for (const auto &c : cases) {
        players[0].score = c.left;
        players[1].score = c.right;
        std::string left = std::to_string(c.left), right = std::to_string(c.right);
        SCOPED_TRACE(left + " " + right);
        draw_scoreboard(back_buffer, match_background);
        EXPECT_EQ(differences(LEFT_SCORE_BOX, left, WELL_LEFT[0], SCORE_TOP), 0);
        // The text's left edge is the well's right edge minus the text width, so a longer score
        // grows leftwards.
        EXPECT_EQ(differences(RIGHT_SCORE_BOX, right, WELL_LEFT[1] + WELL_WIDTH - width_of(right),
                              SCORE_TOP),
                  0);
    }
}

TEST_F(Scoreboard, OnePlayerLeavesTheRightScoreAreaAlone) {
    make_test_players(1, back_buffer);
    players[0].score = 40;
    draw_scoreboard(back_buffer, match_background);
    EXPECT_EQ(differences(LEFT_SCORE_BOX, "40", WELL_LEFT[0], SCORE_TOP), 0);
    // Every third pixel each way is sampled, one in nine, and the first mismatch ends the test.
    for (int x = RIGHT_SCORE_BOX.x; x < RIGHT_SCORE_BOX.x + RIGHT_SCORE_BOX.width; x += 3)
        for (int y = RIGHT_SCORE_BOX.y; y < RIGHT_SCORE_BOX.y + RIGHT_SCORE_BOX.height; y += 3)
            ASSERT_EQ(rgb_at(back_buffer, x, y), rgb_of(sentinel)) << x << "," << y;
}

class Results : public Scoreboard {
  protected:
    // Which pixels of a view are exactly colour.
    static std::vector<bool> mask_of(BITMAP *view, int colour) {
        // Pixels are stored row by row, so the entry for (x, y) is y * WELL_WIDTH + x and masks of
        // two views compare directly.
        std::vector<bool> mask;
        for (int y = 0; y < WELL_HEIGHT; y++)
            for (int x = 0; x < WELL_WIDTH; x++)
                mask.push_back(rgb_at(view, x, y) == rgb_of(colour));
        return mask;
    }
    // The pixels a banner's text covers when printed at its place, shifted by (dx, dy).
    static std::vector<bool> banner_mask(const char *text, int dx, int dy) {
        FONT *heading = asset_font(HEADING_FONT);
        BITMAP *scratch = create_bitmap(WELL_WIDTH, WELL_HEIGHT);
        clear_bitmap(scratch);
        // The text is centred on (96, 192) of the well before the shift is added.
        textout_ex(scratch, heading, text, 96 - text_length(heading, text) / 2 + dx,
                   192 - text_height(heading) / 2 + dy, makecol(255, 255, 255), -1);
        std::vector<bool> mask = mask_of(scratch, makecol(255, 255, 255));
        destroy_bitmap(scratch);
        return mask;
    }
};

TEST_F(Results, TwoPlayersGetBannersByScore) {
    const struct {
        int32_t left, right;
        const char *left_banner, *right_banner;
    } cases[] = {{30, 10, "WIN!", "LOSE"},
                 {10, 30, "LOSE", "WIN!"},
                 {0, 0, "TIE!", "TIE!"},
                 {2147483647, 2147483647, "TIE!", "TIE!"},
                 {0, 2147483647, "LOSE", "WIN!"}};
    make_test_players(2, back_buffer);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
        players[0].score = c.left;
        players[1].score = c.right;
        // The views still hold the previous case's darkening and banners, so the wells are drawn
        // again before each result.
        draw_wells();
        draw_results();
        const char *banners[2] = {c.left_banner, c.right_banner};
        for (int i = 0; i < 2; i++) {
            SCOPED_TRACE(i);
            std::vector<bool> text = banner_mask(banners[i], 0, 0);
            // The shadow lies 2 pixels right and down. Where it meets the text the text wins, so
            // those pixels are taken out of the expected shadow.
            std::vector<bool> shadow = banner_mask(banners[i], 2, 2);
            for (size_t k = 0; k < shadow.size(); k++)
                shadow[k] = shadow[k] && !text[k];
            // Whole masks are compared, so a stray white or black pixel anywhere in the well fails
            // as surely as a missing one.
            EXPECT_TRUE(mask_of(players[i].view, white) == text);
            EXPECT_TRUE(mask_of(players[i].view, black) == shadow);
        }
    }
}

// The wells keep a quarter of their brightness; one player gets no banner.
TEST_F(Results, WellsDarkenAndOnePlayerGetsNoBanner) {
    make_test_players(1, back_buffer);
    solid_mode();
    draw_wells();
    draw_results();
    // Black at 192 of 256 leaves about a quarter: a blue of 90 falls to roughly 22.
    Rgb darkened = blended(black, fixture_well_colour, 192);
    EXPECT_EQ(rgb_at(players[0].view, 0, 0), darkened);
    EXPECT_EQ(rgb_at(players[0].view, 191, 383), darkened);
    EXPECT_EQ(rgb_at(players[0].view, 96, 192), darkened);
    // These two pixels lie just beyond the well's right and bottom edges, so darkening that spills
    // over would change the sentinel.
    EXPECT_EQ(rgb_at(back_buffer, WELL_LEFT[0] + WELL_WIDTH, WELL_TOP + 100), rgb_of(sentinel));
    EXPECT_EQ(rgb_at(back_buffer, WELL_LEFT[0] + 100, WELL_TOP + WELL_HEIGHT), rgb_of(sentinel));
    // Banner text is pure white, so a well without a single white pixel has no banner.
    for (int y = 0; y < WELL_HEIGHT; y++)
        for (int x = 0; x < WELL_WIDTH; x++)
            ASSERT_NE(rgb_at(players[0].view, x, y), rgb_of(white)) << x << "," << y;
}

} // namespace
