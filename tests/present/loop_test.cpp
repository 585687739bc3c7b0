// The match loop driven by its own clock and held keys: catch-up, frames, the clock's sounds,
// the pause while the window has no focus, and the ways a match ends.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "present/match.h"
#include "present/present.h"
#include "present_fixture.h"
#include "shell/focus.h"
#include "shell/shell.h"
#include "support/test_allegro.h"

namespace {

std::vector<int> timed_sounds() {
    std::vector<int> found;
    for (const PlayedSound &s : played_sounds)
        if (s.sample == WARNING_SPL || s.sample == TIMEUP_SPL) {
            EXPECT_EQ(s.pan, 127);
            EXPECT_EQ(s.frequency, 1000);
            found.push_back(s.sample);
        }
    return found;
}

class MatchLoop : public testing::Test {
  protected:
    MatchRound round{};
    std::atomic<uint32_t> clock{0};
    int vsyncs_before = 0;
    int sentinel = 0;

    void SetUp() override {
        solid_mode();
        prepare_screens(&round);
        make_test_players(1, round.back_buffer);
        blit(round.match_background, round.back_buffer, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        time_left = MATCH_TICKS;
        round.ticks_done = 0;
        played_sounds.clear();
        key[KEY_V] = 1; // every frame then waits for one retrace, which the test screen counts
        vsyncs_before = vsync_count;
        sentinel = makecol(200, 0, 200);
        clear_to_color(screen, sentinel);
    }
    void TearDown() override {
        key[KEY_V] = key[KEY_B] = key[KEY_ESC] = 0;
        focus_came_back();
        clear_keybuf();
        close_requested = false;
        clear_popups();
        free_test_players();
        release_screens(&round);
        solid_mode();
    }
    int frames() const { return vsync_count - vsyncs_before; }
    bool frame_on_screen() {
        return rgb_at(screen, WELL_LEFT[0] + 10, WELL_TOP + 10) == rgb_of(fixture_well_colour);
    }
};

TEST_F(MatchLoop, PendingTicksAllRunBeforeOneFrame) {
    clock = 10;
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_EQ(round.ticks_done, 10u);
    EXPECT_EQ(time_left, MATCH_TICKS - 10);
    EXPECT_EQ(players[0].rise_countdown, 60 - 10); // one logic step per tick
    EXPECT_EQ(frames(), 1);
    EXPECT_TRUE(frame_on_screen());
}

TEST_F(MatchLoop, NoFrameWithoutATickUnlessBIsHeld) {
    EXPECT_FALSE(match_pass(&round, clock));
    EXPECT_EQ(frames(), 0);
    EXPECT_FALSE(frame_on_screen());

    key[KEY_B] = 1;
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_EQ(frames(), 2);
    EXPECT_TRUE(frame_on_screen());
    EXPECT_EQ(time_left, MATCH_TICKS);
    EXPECT_EQ(round.ticks_done, 0u);
}

TEST_F(MatchLoop, WithoutVTheFrameDoesNotWaitForTheRetrace) {
    key[KEY_V] = 0;
    clock = 1;
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_EQ(frames(), 0);
    EXPECT_TRUE(frame_on_screen());
}

// The warning plays in the tick that leaves 900, the time-up sound in the one that leaves 30.
TEST_F(MatchLoop, ClockSoundsPlayInTheirTicks) {
    const struct {
        uint32_t clock;
        int32_t left;
        std::vector<int> sounds;
    } steps[] = {
        {6299, 901, {}},
        {6300, 900, {WARNING_SPL}},
        {7169, 31, {WARNING_SPL}},
        {7170, 30, {WARNING_SPL, TIMEUP_SPL}},
        {7199, 1, {WARNING_SPL, TIMEUP_SPL}},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.clock);
        clock = s.clock;
        match_pass(&round, clock);
        EXPECT_EQ(time_left, s.left);
        EXPECT_EQ(timed_sounds(), s.sounds);
        EXPECT_FALSE(match_over(&round));
    }
}

// A top-out stops the clock at once, and no timed sound follows.
TEST(CountDown, TopOutStopsTheClockSilently) {
    const struct {
        int32_t before;
        bool topped_out;
        int32_t after;
        std::vector<int> sounds;
    } cases[] = {
        {901, false, 900, {WARNING_SPL}},
        {901, true, 0, {}},
        {31, false, 30, {TIMEUP_SPL}},
        {31, true, 0, {}},
        {1, false, 0, {}},
        {0, false, 0, {}},
        {5000, true, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        played_sounds.clear();
        time_left = c.before;
        count_down(c.topped_out);
        EXPECT_EQ(time_left, c.after);
        EXPECT_EQ(timed_sounds(), c.sounds);
    }
}

// The rising stack pushes a block into row 0 in the first of five pending ticks: the clock stops
// with no warning, the other four ticks still run, and one frame shows the end.
TEST_F(MatchLoop, TopOutEndsTheMatchAfterThePendingTicks) {
    Player &p = players[0];
    p.scroll = 31;
    p.rise_countdown = 0;
    p.cells[1][3] = Cell{4, IDLE, 0, 0, 0};
    time_left = 901;
    clock = 5;
    match_pass(&round, clock);
    EXPECT_TRUE(match_over(&round));
    EXPECT_EQ(time_left, 0);
    EXPECT_EQ(round.ticks_done, 5u);
    EXPECT_EQ(frames(), 1);
    EXPECT_TRUE(timed_sounds().empty());
    EXPECT_EQ(p.score, 0);
}

// Popups come after the wells and the scores, so they lie on top.
TEST_F(MatchLoop, PopupsAreDrawnOverTheWells) {
    spawn_popup(1, 120, 70);
    clock = 1;
    match_pass(&round, clock);
    EXPECT_EQ(rgb_at(screen, 70, 119), rgb_of(test_chain_colour(0)));
    EXPECT_EQ(rgb_at(screen, 70, 118), rgb_of(fixture_well_colour));
}

TEST_F(MatchLoop, EscapeEndsTheLoopAfterThePass) {
    EXPECT_FALSE(match_over(&round));
    key[KEY_ESC] = 1;
    clock = 3;
    run_match_loop(&round, clock);
    EXPECT_EQ(round.ticks_done, 3u);
    EXPECT_EQ(time_left, MATCH_TICKS - 3);
    EXPECT_EQ(frames(), 1);
}

// Nobody ends it: 7200 ticks after the start time is up; ticks pending beyond run all the same.
TEST_F(MatchLoop, MatchEndsWhenTimeRunsOut) {
    clock = 7199;
    match_pass(&round, clock);
    EXPECT_FALSE(match_over(&round));
    clock = 7210;
    match_pass(&round, clock);
    EXPECT_EQ(time_left, 0);
    EXPECT_EQ(round.ticks_done, 7210u);
    EXPECT_EQ(frames(), 2);
    EXPECT_TRUE(match_over(&round));
}

TEST_F(MatchLoop, ClosedWindowEndsTheMatch) {
    EXPECT_FALSE(match_over(&round));
    close_requested = true;
    EXPECT_TRUE(match_over(&round));
}

// What happens to the window and the keys before a pass of the pause, and what the pass leaves.
enum PauseStep { PASS, FOCUS_GOES, FOCUS_COMES, SPACE, TAB_WITH_ALT, SHIFT_HELD };

struct PauseCase {
    PauseStep step;
    uint32_t clock;
    bool drew;           // the pass drew a frame
    uint32_t ticks_done; // after the pass
    int32_t left;        // time_left after the pass
    MatchPause pause;
};

void apply(PauseStep step) {
    switch (step) {
    case FOCUS_GOES: focus_left_window(); break;
    case FOCUS_COMES: focus_came_back(); break;
    case SPACE: simulate_keypress(key_value(KEY_SPACE, ' ')); break;
    case TAB_WITH_ALT:
        key[KEY_ALT] = 1;
        simulate_keypress(key_value(KEY_TAB, 0));
        break;
    case SHIFT_HELD: key[KEY_RSHIFT] = 1; break; // a modifier: it never enters the key buffer
    case PASS: break;
    }
}

const char *step_name(PauseStep step) {
    static const char *names[] = {"pass",  "focus goes",   "focus comes",
                                  "space", "tab with alt", "shift held"};
    return names[step];
}

// Away from 10 ticks in to 610: the ticks of those ten seconds are never run, neither while away
// nor when the player is back and presses a key; the next tick after the key is the 11th. Keys
// of switching windows do not end the pause; the focus may go again before the key.
TEST_F(MatchLoop, AwayTheMatchStandsStillAndGoesOnFromTheSameTick) {
    const PauseCase steps[] = {
        {PASS, 10, true, 10, MATCH_TICKS - 10, PLAYING},
        {FOCUS_GOES, 11, true, 10, MATCH_TICKS - 10, AWAY},
        {PASS, 130, false, 10, MATCH_TICKS - 10, AWAY},
        {SPACE, 250, false, 10, MATCH_TICKS - 10, AWAY}, // keys do not end the pause while away
        {FOCUS_COMES, 400, true, 10, MATCH_TICKS - 10, BACK},
        {FOCUS_GOES, 420, true, 10, MATCH_TICKS - 10, AWAY},
        {FOCUS_COMES, 500, true, 10, MATCH_TICKS - 10, BACK},
        {PASS, 520, false, 10, MATCH_TICKS - 10, BACK},
        {TAB_WITH_ALT, 540, false, 10, MATCH_TICKS - 10, BACK},
        {SPACE, 610, true, 610, MATCH_TICKS - 10, PLAYING},
        {PASS, 611, true, 611, MATCH_TICKS - 11, PLAYING},
        {PASS, 614, true, 614, MATCH_TICKS - 14, PLAYING},
    };
    for (const PauseCase &s : steps) {
        SCOPED_TRACE(testing::Message() << step_name(s.step) << " at " << s.clock);
        apply(s.step);
        clock = s.clock;
        EXPECT_EQ(match_pass(&round, clock), s.drew);
        EXPECT_EQ(round.ticks_done, s.ticks_done);
        EXPECT_EQ(time_left, s.left);
        EXPECT_EQ(round.pause, s.pause);
        EXPECT_FALSE(match_over(&round));
        key[KEY_ALT] = 0;
    }
    EXPECT_EQ(players[0].rise_countdown, 60 - 14); // one logic step per tick played
}

// The picture says what the match waits for, over the match dimmed to half; away it is drawn
// once and then left alone.
TEST_F(MatchLoop, ThePauseShowsOverTheDimmedMatchAndIsDrawnOnce) {
    clock = 1;
    match_pass(&round, clock);
    Rgb lit = rgb_at(screen, WELL_LEFT[0] + 10, WELL_TOP + 10);
    ASSERT_EQ(lit, rgb_of(fixture_well_colour));

    focus_left_window();
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_EQ(rgb_at(screen, WELL_LEFT[0] + 10, WELL_TOP + 10),
              blended(black, fixture_well_colour, 128));
    BITMAP *away = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    blit(screen, away, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    clear_to_color(screen, sentinel);
    clock = 300;
    EXPECT_FALSE(match_pass(&round, clock));
    EXPECT_EQ(rgb_at(screen, 320, 240), rgb_of(sentinel)) << "drawn again while away";

    focus_came_back();
    EXPECT_TRUE(match_pass(&round, clock));
    // The words change, and the dimmed match stays as it was.
    long inside = 0, outside = 0;
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            if (getpixel(screen, x, y) != getpixel(away, x, y))
                (x >= 140 && x < 500 && y >= 190 && y < 340 ? inside : outside)++;
    EXPECT_GT(inside, 100) << "the words for a player who is back are not shown";
    EXPECT_EQ(outside, 0) << "the picture changed outside the pause's box";
    destroy_bitmap(away);

    simulate_keypress(key_value(KEY_SPACE, ' '));
    EXPECT_TRUE(match_pass(&round, clock));
    EXPECT_EQ(rgb_at(screen, WELL_LEFT[0] + 10, WELL_TOP + 10), lit) << "still dimmed in play";
}

// The music stands still while away and goes on after the key; the music player is a timer
// interrupt of its own.
TEST_F(MatchLoop, TheMusicPausesAwayAndGoesOnAfterTheKey) {
    play_midi(asset_midi(MATCH_MID), TRUE);
    int playing = installed_timer_interrupts();
    focus_left_window();
    match_pass(&round, clock);
    EXPECT_EQ(installed_timer_interrupts(), playing - 1);
    focus_came_back();
    match_pass(&round, clock);
    EXPECT_EQ(installed_timer_interrupts(), playing - 1) << "music before the key";
    simulate_keypress(key_value(KEY_SPACE, ' '));
    match_pass(&round, clock);
    EXPECT_EQ(installed_timer_interrupts(), playing);
    stop_midi();
}

// A press that ends the pause is no press for the well, nor is a key held through it: a swap key
// swaps only once let go and pressed again. In a two-player match the left player holds its swap
// key all along and the right player's ends the pause. Shift is a modifier, which the key buffer
// never holds.
TEST_F(MatchLoop, KeysHeldAtTheEndOfThePauseDoNotSwap) {
    for (uint8_t count : {1, 2}) {
        SCOPED_TRACE(testing::Message() << int(count) << " players");
        free_test_players();
        make_test_players(count, round.back_buffer);
        round.pause = PLAYING;
        round.ticks_done = 0;
        clock = 0;
        const int swap_keys[2] = {count == 1 ? KEY_RSHIFT : KEY_LSHIFT, KEY_RSHIFT};
        for (int i = 0; i < count; i++)
            players[i].keys[KEY_ROLE_SWAP] = uint8_t(swap_keys[i]);
        auto swapping = [&](int i) {
            const Player &p = players[i];
            return p.cells[p.cursor_row][p.cursor_col].state == SWAPPING;
        };
        if (count == 2) key[KEY_LSHIFT] = 1;
        focus_left_window();
        match_pass(&round, clock);
        focus_came_back();
        match_pass(&round, clock);
        apply(SHIFT_HELD);
        EXPECT_TRUE(match_pass(&round, clock));
        EXPECT_EQ(round.pause, PLAYING) << "a held shift did not end the pause";
        clock = 1;
        match_pass(&round, clock);
        for (int i = 0; i < count; i++)
            EXPECT_FALSE(swapping(i)) << "player " << i + 1 << " swapped with a key held";
        key[KEY_LSHIFT] = key[KEY_RSHIFT] = 0;
        clock = 2;
        match_pass(&round, clock);
        key[KEY_LSHIFT] = key[KEY_RSHIFT] = 1;
        clock = 3;
        match_pass(&round, clock);
        for (int i = 0; i < count; i++)
            EXPECT_TRUE(swapping(i)) << "a fresh press of player " << i + 1 << " did not swap";
        key[KEY_LSHIFT] = key[KEY_RSHIFT] = 0;
    }
}

// Escape once the player is back ends the match at the tick it stood at, as in play; the loop
// returns.
TEST_F(MatchLoop, EscapeAtThePauseEndsTheMatch) {
    clock = 20;
    match_pass(&round, clock);
    focus_left_window();
    clock = 100;
    match_pass(&round, clock);
    focus_came_back();
    match_pass(&round, clock);
    simulate_keypress(key_value(KEY_ESC, 27));
    run_match_loop(&round, clock);
    EXPECT_TRUE(match_over(&round));
    EXPECT_EQ(round.ticks_done, 20u);
    EXPECT_EQ(time_left, MATCH_TICKS - 20);
}

} // namespace
