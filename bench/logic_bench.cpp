// The simulation's cost: one logic tick of a busy two-player match, and a whole match.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "present/present.h"
#include "shell/shell.h"
#include "well/well.h"

// update_players and update_popups for both wells, over a replay of the recorded match.
static void OneLogicTick(benchmark::State &state) {
    const std::vector<RecordedTick> &match = recorded_match();
    restart_match(nullptr);
    uint32_t t = 0;
    for (auto _ : state) {
        replay_tick(t);
        if (++t == match.size()) {
            state.PauseTiming();
            restart_match(nullptr);
            t = 0;
            state.ResumeTiming();
        }
    }
    state.counters["target_us"] = 2;
    state.counters["match_ticks"] = double(match.size());
}
BENCHMARK(OneLogicTick)->Unit(benchmark::kMicrosecond);

// A whole match of up to MATCH_TICKS ticks without drawing.
static void WholeMatchWithoutDrawing(benchmark::State &state) {
    const std::vector<RecordedTick> &match = recorded_match();
    for (auto _ : state) {
        state.PauseTiming();
        restart_match(nullptr);
        state.ResumeTiming();
        for (uint32_t t = 0; t < match.size(); t++)
            replay_tick(t);
    }
    state.counters["ticks"] = double(match.size());
    state.counters["score_1"] = players[0].score;
    state.counters["score_2"] = players[1].score;
    state.counters["budget_ms"] = MATCH_TICKS * 1000.0 / TICKS_PER_SECOND;
}
BENCHMARK(WholeMatchWithoutDrawing)->Unit(benchmark::kMillisecond);
