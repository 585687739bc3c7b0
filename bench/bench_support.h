// What the benchmarks share: the library without a display at 16 bits per pixel with the real
// blocks.dat, and a recorded busy two-player match that can be replayed tick by tick.
#pragma once
#include <cstdint>
#include <vector>

// Starts the library once; ends the process with a message when blocks.dat cannot be loaded.
void start_bench_allegro();

// One tick of recorded input for one player: where the cursor is put and whether swap is held.
struct BotInput {
    int8_t cursor_row;
    int8_t cursor_col;
    bool swap_down;
};
struct RecordedTick {
    BotInput input[2];
};

// A busy two-player match from a fixed seed: each player swaps every few ticks, picking a swap
// that makes a line where there is one. Stops at a whole match's ticks or at a top-out.
const std::vector<RecordedTick> &recorded_match();
// Starts the recorded match afresh: same seed, new players (placed on back_buffer when given).
void restart_match(struct BITMAP *back_buffer);
// Applies the input of tick t and runs one logic tick (update_players, update_popups).
bool replay_tick(uint32_t t);
