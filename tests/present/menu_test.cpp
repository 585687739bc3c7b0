// The menu, the screens composed behind it, and the bevelled frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "present/match.h"
#include "present/present.h"
#include "present_fixture.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace {

const int line_tops[3] = {350, 366, 382};

// The menu line (1 to 3) drawn in the highlight colour on the screen, 0 if none.
int highlighted_line() {
    for (int line = 0; line < 3; line++)
        for (int y = line_tops[line]; y < line_tops[line] + 8; y++)
            for (int x = 60; x < 60 + 8 * 19; x++)
                if (rgb_at(screen, x, y) == rgb_of(highlight)) return line + 1;
    return 0;
}

std::vector<int> seen; // the highlighted line at each wait for a key
void (*feed_key)() = nullptr;

// Notes what the menu shows, then wipes its lines so that the next wait shows whether they were
// drawn again, and hands over to the scripted keys.
void watch_menu() {
    seen.push_back(highlighted_line());
    rectfill(screen, 0, 340, 639, 399, makecol(0, 0, 64));
    feed_key();
}

// Each test runs in a fresh empty folder: a match ends in the name entry, which saves "scores".
class Menu : public testing::Test {
  protected:
    FreshWorkingFolder working; // made before SetUp, removed after TearDown
    void SetUp() override {
        make_test_chain_images();
        solid_mode();
        clear_bitmap(screen);
        seen.clear();
        played_sounds.clear();
        feed_key = before_key_wait;
        before_key_wait = watch_menu;
    }
    void TearDown() override {
        before_key_wait = feed_key;
        close_requested = false;
        script_keys({});
        solid_mode();
    }
};

int press(int scancode) {
    int ascii = scancode == KEY_ENTER ? 13 : scancode == KEY_ESC ? 27 : 0;
    if (scancode == KEY_1) ascii = '1';
    if (scancode == KEY_2) ascii = '2';
    if (scancode == KEY_X) ascii = 'x';
    return key_value(scancode, ascii);
}

TEST_F(Menu, KeysMoveTheHighlightAndChoose) {
    const struct {
        const char *what;
        std::vector<int> keys;
        uint8_t choice;
        std::vector<int> highlights; // at each wait, in order
    } cases[] = {
        {"enter at once", {KEY_ENTER}, 2, {2}},
        {"up", {KEY_UP, KEY_ENTER}, 1, {2, 1}},
        {"up wraps to exit", {KEY_UP, KEY_UP, KEY_ENTER}, 0, {2, 1, 3}},
        {"down to exit", {KEY_DOWN, KEY_ENTER}, 0, {2, 3}},
        {"down wraps to one", {KEY_DOWN, KEY_DOWN, KEY_ENTER}, 1, {2, 3, 1}},
        {"up all round", {KEY_UP, KEY_UP, KEY_UP, KEY_ENTER}, 2, {2, 1, 3, 2}},
        {"escape on line 1", {KEY_UP, KEY_ESC}, 0, {2, 1}},
        {"1 on line 3", {KEY_DOWN, KEY_1, KEY_ENTER}, 1, {2, 3}},
        {"2 on line 1", {KEY_UP, KEY_2, KEY_ENTER}, 2, {2, 1}},
        {"other keys redraw", {KEY_X, KEY_SPACE, KEY_LEFT, KEY_ENTER}, 2, {2, 2, 2, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> script;
        for (int k : c.keys)
            script.push_back(press(k));
        script_keys(script);
        seen.clear();
        EXPECT_EQ(run_menu(), c.choice);
        EXPECT_EQ(seen, c.highlights);
    }
}

TEST_F(Menu, UnselectedLinesAreWhite) {
    before_key_wait = feed_key;
    script_keys({press(KEY_ESC)});
    run_menu();
    int white_lines = 0;
    for (int line = 0; line < 3; line++)
        for (int x = 60; x < 60 + 8 * 19; x++)
            if (rgb_at(screen, x, line_tops[line] + 3) == rgb_of(white)) {
                white_lines++;
                break;
            }
    EXPECT_EQ(white_lines, 2);
    EXPECT_EQ(highlighted_line(), 2);
}

TEST_F(Menu, ClosedWindowLeaves) {
    close_requested = true;
    EXPECT_EQ(run_menu(), 0);
}

// Leaving releases everything (the sanitizer run checks) and plays the menu sound every time.
TEST_F(Menu, EveryCallPlaysTheMenuSoundAndShowsItsPicture) {
    for (int call = 1; call <= 2; call++) {
        script_keys({press(KEY_ESC)});
        EXPECT_FALSE(menu_and_match());
        ASSERT_EQ(played_sounds.size(), size_t(call));
        EXPECT_EQ(played_sounds.back().sample, MENU_SPL);
        EXPECT_EQ(played_sounds.back().pan, 127);
        EXPECT_EQ(played_sounds.back().frequency, 1000);
        EXPECT_EQ(rgb_at(screen, 10, 10), rgb_of(test_menu_colour));
        EXPECT_EQ(rgb_at(screen, 630, 470), rgb_of(test_menu_colour));
    }
}

// Scan lines take whatever mode is in force: solid on the first call, blended after a match.
TEST_F(Menu, ScanLinesFollowTheModeLeftInForce) {
    const struct {
        const char *what;
        bool after_results;
        Rgb dark_row;
    } cases[] = {
        {"first call", false, rgb_of(black)},
        {"after a match", true, blended(black, test_match_colour, 192)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        solid_mode();
        if (c.after_results) {
            BITMAP *view = create_bitmap(WELL_WIDTH, WELL_HEIGHT);
            make_test_players(1, view);
            draw_results();
            free_test_players();
            destroy_bitmap(view);
        }
        MatchRound round{};
        prepare_screens(&round);
        for (int y : {0, 2, 478})
            EXPECT_EQ(rgb_at(round.match_background, 10, y), c.dark_row);
        for (int y : {1, 3, 479})
            EXPECT_EQ(rgb_at(round.match_background, 10, y), rgb_of(test_match_colour));
        release_screens(&round);
    }
}

// One dark, two light and one dark line, half transparent, round a half-darkened inside.
TEST_F(Menu, FrameIsBevelledAndHalfTransparent) {
    int base = makecol(100, 160, 40);
    BITMAP *target = create_bitmap(100, 60);
    clear_to_color(target, base);
    draw_frame(target, 10, 5, 80, 40);
    // The mode stays translucent at 128 for whatever is drawn next.
    putpixel(target, 0, 0, black);
    EXPECT_EQ(rgb_at(target, 0, 0), blended(black, base, 128));

    const struct {
        int x, y;
        Rgb colour;
    } cases[] = {
        {10, 20, blended(black, base, 128)},
        {11, 20, blended(white, base, 128)},
        {12, 20, blended(white, base, 128)},
        {13, 20, blended(black, base, 128)},
        {14, 20, blended(black, base, 128)},
        {50, 25, blended(black, base, 128)},
        {89, 44, blended(black, base, 128)},
        {87, 42, blended(white, base, 128)},
        {9, 20, rgb_of(base)},
        {90, 20, rgb_of(base)},
        {50, 4, rgb_of(base)},
        {50, 45, rgb_of(base)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rgb_at(target, c.x, c.y), c.colour) << c.x << "," << c.y;
    destroy_bitmap(target);
}

} // namespace

namespace {

class StartMatch : public Menu {
  protected:
    MatchRound round{};
    void SetUp() override {
        Menu::SetUp();
        prepare_screens(&round);
        played_sounds.clear();
    }
    void TearDown() override {
        release_screens(&round);
        if (players) destroy_players();
        Menu::TearDown();
    }
};

// Frames round the wells that are played, the screen composed into the back buffer, a fresh
// clock, no popups from the last match and no keys pressed before the start.
TEST_F(StartMatch, SetsUpTheWellsTheClockAndTheSounds) {
    const struct {
        uint8_t count;
        bool right_frame;
    } cases[] = {{1, false}, {2, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.count));
        release_screens(&round);
        prepare_screens(&round);
        played_sounds.clear();
        // A column of each well's frame, 3 pixels left of the well.
        const int left_frame = WELL_LEFT[0] - 3, right_frame = WELL_LEFT[1] - 3;
        Rgb plain = rgb_at(round.match_background, right_frame, 300);
        spawn_popup(1, 200, 100);
        simulate_keypress(press(KEY_X));
        tick_count = 1234;

        start_match(&round, c.count);
        ASSERT_EQ(player_count, c.count);
        EXPECT_EQ(players[0].view->x_ofs, WELL_LEFT[0]);
        EXPECT_EQ(players[0].view->y_ofs, WELL_TOP);
        if (c.count == 2) {
            EXPECT_EQ(players[1].view->x_ofs, WELL_LEFT[1]);
        }
        EXPECT_NE(rgb_at(round.match_background, left_frame, 300), plain);
        EXPECT_EQ(rgb_at(round.match_background, right_frame, 300) != plain, c.right_frame);
        for (int x : {0, left_frame, 300, right_frame, 639})
            EXPECT_EQ(rgb_at(round.back_buffer, x, 300), rgb_at(round.match_background, x, 300));
        EXPECT_EQ(time_left, MATCH_TICKS);
        EXPECT_EQ(round.ticks_done, 1234u);
        EXPECT_EQ(popups, nullptr);
        EXPECT_FALSE(keypressed());
        ASSERT_EQ(played_sounds.size(), 1u);
        EXPECT_EQ(played_sounds[0].sample, START_SPL);
        EXPECT_EQ(played_sounds[0].pan, 127);
        EXPECT_EQ(played_sounds[0].frequency, 1000);
        destroy_players();
    }
}

void close_at_match_start(AssetEntry sample, int pan, int frequency) {
    played_sounds.push_back({sample, pan, frequency});
    if (sample == START_SPL) close_requested = true;
}

// A window closed during a match ends it at once and leaves the game, as leaving the menu does.
TEST_F(Menu, ClosedWindowDuringAMatchLeavesTheGame) {
    auto recorder = sound_hook;
    sound_hook = close_at_match_start;
    before_key_wait = feed_key;
    script_keys({press(KEY_1)});
    EXPECT_FALSE(menu_and_match());
    sound_hook = recorder;
    ASSERT_EQ(played_sounds.size(), 2u);
    EXPECT_EQ(played_sounds[0].sample, MENU_SPL);
    EXPECT_EQ(played_sounds[1].sample, START_SPL);
    EXPECT_EQ(players, nullptr);
}

} // namespace
