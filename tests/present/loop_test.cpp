// The match loop driven by its own clock and held keys: catch-up, frames, the clock's sounds and
// the ways a match ends.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "present/match.h"
#include "present/present.h"
#include "present_fixture.h"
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
        EXPECT_FALSE(match_over());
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
    EXPECT_TRUE(match_over());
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
    EXPECT_FALSE(match_over());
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
    EXPECT_FALSE(match_over());
    clock = 7210;
    match_pass(&round, clock);
    EXPECT_EQ(time_left, 0);
    EXPECT_EQ(round.ticks_done, 7210u);
    EXPECT_EQ(frames(), 2);
    EXPECT_TRUE(match_over());
}

TEST_F(MatchLoop, ClosedWindowEndsTheMatch) {
    EXPECT_FALSE(match_over());
    close_requested = true;
    EXPECT_TRUE(match_over());
}

} // namespace
