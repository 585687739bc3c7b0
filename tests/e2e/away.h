// A match left for another window and come back to, as a player does: the pictures while away,
// the processor time the game takes meanwhile, and the clock before and after.
#pragma once
#include <functional>
#include <string>

#include "harness.h"

// The pause's two pictures: while the window has no focus, and once the focus is back.
extern const Screen MATCH_WAITING_SCREEN;
extern const Screen MATCH_WAITING_FOR_A_KEY_SCREEN;
// The match in play: blocks in the left well, no pause's words over them.
extern const Screen MATCH_PLAYING_SCREEN;

// Seconds left on the match's clock in shot, -1 when it shows no time. The times nearest guess
// (seconds) are tried first: each one tried costs the reference tool a start.
int seconds_on_clock(const Image &shot, int guess);

// What away_and_back saw.
struct AwayFigures {
    int left_at = -1;   // seconds on the clock as the player left
    int back_at = -1;   // seconds on the clock in the first picture of play after the key
    int later = -1;     // seconds on the clock once it moved again
    double cpu = -1;    // per cent of one core the game took from 2 s to 10 s away
    std::string paused; // the screenshot of the match waiting for a key
};

// In a match that shows: leave() takes the focus from the game and back() gives it back 10 s
// later; the pictures at 2 s and 10 s away must be the same, the game must take under 3 % of a
// core between them, and after back() and a key the clock must go on from where it stood (within
// a second, and the seconds the test itself took to see the pause and the play come). A fatal
// failure when a step did not come: call it in ASSERT_NO_FATAL_FAILURE.
void away_and_back(GameRun &run, const std::function<void()> &leave,
                   const std::function<void()> &back, AwayFigures *figures);
