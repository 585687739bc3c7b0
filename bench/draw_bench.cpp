// The cost of one drawing pass of a busy two-player match into a 16-bit memory back buffer.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include "bench_support.h"
#include "present/present.h"
#include "shell/shell.h"
#include "well/well.h"

#ifdef SOLID_BLOCKS
static const char *const BLOCKS = "solid";
#else
static const char *const BLOCKS = "translucent";
#endif

static constexpr uint32_t BUSY_TICK = 3000; // well into the match: full wells, clears, popups

// draw_wells, draw_scoreboard and draw_popups, as the match loop draws a frame.
static void OneDrawingPass(benchmark::State &state) {
    BITMAP *back_buffer = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *match_background = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    BITMAP *picture = asset_bitmap(MATCH_BMP);
    stretch_blit(picture, match_background, 0, 0, picture->w, picture->h, 0, 0, SCREEN_WIDTH,
                 SCREEN_HEIGHT);
    blit(match_background, back_buffer, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    const std::vector<RecordedTick> &match = recorded_match();
    restart_match(back_buffer);
    for (uint32_t t = 0; t < BUSY_TICK && t < match.size(); t++)
        replay_tick(t);
    time_left = MATCH_TICKS - BUSY_TICK;
    for (auto _ : state) {
        draw_wells();
        draw_scoreboard(back_buffer, match_background);
        draw_popups(back_buffer);
        benchmark::ClobberMemory();
    }
    state.SetLabel(BLOCKS);
    state.counters["target_us"] = 1500;
    destroy_players();
    destroy_bitmap(match_background);
    destroy_bitmap(back_buffer);
}
BENCHMARK(OneDrawingPass)->Unit(benchmark::kMicrosecond);
