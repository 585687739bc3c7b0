// A match left for another window and come back to.
#include "away.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Where the pause draws its words: the box below the clock, centred. The heading, 60 pixels high,
// is known by its middle: the band a text is looked for in is 48 pixels high.
const ScreenText PAUSED = {HEADING_FONT, 320, 234, true, "PAUSED", HIGHLIGHT};
const ScreenText WAITS = {TEXT_FONT, 320, 270, false, "The match waits for you", WHITE};
const ScreenText PRESS = {TEXT_FONT, 320, 270, false, "Press a key to play on", WHITE};
const ScreenText ESC_ENDS = {TEXT_FONT, 320, 296, false, "Esc ends the match", WHITE};

constexpr int MATCH_SECONDS = 120;
constexpr int AWAY_FIRST_MS = 2000; // the first picture while away
constexpr int AWAY_LAST_MS = 10000; // the second, and the return
constexpr double MOST_CPU = 3;      // per cent of one core while away
// How long the pause's pictures may take to show once the focus has gone or come back.
constexpr int PAUSE_SHOWS_MS = 5000;

std::string clock_text(int seconds) {
    char text[8];
    snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

} // namespace

// The two first lines share too many pixels to tell one from the other's absence; the second
// line does.
const Screen MATCH_WAITING_SCREEN = {
    "the match waiting for the player", {PAUSED, WAITS}, {ESC_ENDS}, -1, false, "", false};
const Screen MATCH_WAITING_FOR_A_KEY_SCREEN = {
    "the match waiting for a key", {PAUSED, PRESS, ESC_ENDS}, {}, -1, false, "", false};
const Screen MATCH_PLAYING_SCREEN = {
    "the match in play", {}, {PAUSED, MENU_LINES[2]}, -1, true, "", false};

int seconds_on_clock(const Image &shot, int guess) {
    for (int step = 0; step <= 2 * MATCH_SECONDS; step++) {
        // guess, guess - 1, guess + 1, guess - 2, ...
        int seconds = guess + (step % 2 ? -(step + 1) / 2 : step / 2);
        if (seconds < 0 || seconds > MATCH_SECONDS) continue;
        if (clock_reads(shot, clock_text(seconds))) return seconds;
    }
    return -1;
}

void away_and_back(GameRun &run, const std::function<void()> &leave,
                   const std::function<void()> &back, AwayFigures *figures) {
    Image shot;
    ASSERT_TRUE(wait_for(run, MATCH_PLAYING_SCREEN, &shot));
    // Drawn before the player leaves: the reference tool is slow under load.
    ASSERT_TRUE(prepare(MATCH_WAITING_SCREEN));
    ASSERT_TRUE(prepare(MATCH_WAITING_FOR_A_KEY_SCREEN));
    ASSERT_TRUE(wait_for(run, MATCH_PLAYING_SCREEN, &shot));
    figures->left_at = seconds_on_clock(shot, MATCH_SECONDS - 2);
    ASSERT_GE(figures->left_at, 0) << "no time on the clock before leaving";

    int64_t left = now_ms();
    leave();
    Image first, last;
    // A game that does not wait is still looked at, for what it does meanwhile.
    EXPECT_TRUE(wait_for(run, MATCH_WAITING_SCREEN, &first, PAUSE_SHOWS_MS));
    // The focus leaves somewhere between the clock's reading and the pause's picture: on a busy
    // machine (a desktop under Wine on two cores) seconds apart. The clock may run until then.
    const int seconds_to_leave = int((now_ms() - left) / 1000);
    // The pictures at fixed moments away, since what they must show is that nothing moves.
    if (now_ms() < left + AWAY_FIRST_MS) pause_ms(int(left + AWAY_FIRST_MS - now_ms()));
    int64_t first_at = now_ms();
    long first_cpu = cpu_ticks(run.game);
    screenshot(run.x.display, "away-2s", &first);
    if (now_ms() < left + AWAY_LAST_MS) pause_ms(int(left + AWAY_LAST_MS - now_ms()));
    long last_cpu = cpu_ticks(run.game);
    int64_t last_at = now_ms();
    screenshot(run.x.display, "away-10s", &last);
    ASSERT_GE(first_cpu, 0);
    ASSERT_GE(last_cpu, 0);
    figures->cpu =
        100.0 * double(last_cpu - first_cpu) / sysconf(_SC_CLK_TCK) / ((last_at - first_at) / 1e3);
    EXPECT_LT(figures->cpu, MOST_CPU) << "per cent of a core while away";
    ASSERT_EQ(first.width, last.width);
    ASSERT_EQ(first.height, last.height);
    EXPECT_EQ(changed_share(first, last, 0, 0, first.width, first.height, 0), 0)
        << "the picture moved while the player was away (away-2s.png, away-10s.png)";

    back();
    EXPECT_TRUE(wait_for(run, MATCH_WAITING_FOR_A_KEY_SCREEN, &shot, PAUSE_SHOWS_MS));
    figures->paused = test_folder() + "/match-waiting-for-a-key.png";
    screenshot(run.x.display, "match-waiting-for-a-key", &shot);
    int64_t pressed = now_ms();
    press(run, "space");
    ASSERT_TRUE(wait_for(run, MATCH_PLAYING_SCREEN, &shot)) << "after the key";
    // And it runs again from the key to the picture that shows it.
    const int seconds_to_look = int((now_ms() - pressed) / 1000);
    figures->back_at = seconds_on_clock(shot, figures->left_at);
    EXPECT_LE(figures->back_at, figures->left_at) << "seconds on the clock";
    EXPECT_GE(figures->back_at, figures->left_at - 1 - seconds_to_leave - seconds_to_look)
        << "seconds on the clock; the pause showed " << seconds_to_leave
        << " s after the reading, the play " << seconds_to_look << " s after the key";
    // The clock goes on: a second later it reads less.
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(200)) {
        if (!wait_for(run, MATCH_PLAYING_SCREEN, &shot)) break;
        int seconds = seconds_on_clock(shot, figures->back_at - 1);
        if (seconds >= 0 && seconds < figures->back_at) {
            figures->later = seconds;
            break;
        }
    }
    EXPECT_GE(figures->later, 0) << "the clock did not move again after the key";
}
