// The cost of one scaled copy of the frame to a 32-bit screen in memory, every row changed (the
// worst frame: a switch back, or the title's sparks all over): by a whole number at 1920x1080 and
// 3840x2160, through the filter at 1366x768 and 1920x1200.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <cstdint>

#include "shell/screen.h"
#include "shell/shell.h"

static void OneScaledCopyOfAWholeFrame(benchmark::State &state) {
    const int sizes[][2] = {{1920, 1080}, {3840, 2160}, {1366, 768}, {1920, 1200}};
    int width = sizes[state.range(0)][0], height = sizes[state.range(0)][1];
    BITMAP *game_screen = screen;
    int game_width = gfx_driver->w, game_height = gfx_driver->h;
    gfx_driver->w = width;
    gfx_driver->h = height;
    screen = create_bitmap_ex(32, width, height);
    make_frame();
    for (int y = 0; y < SCREEN_HEIGHT; y++)
        for (int x = 0; x < SCREEN_WIDTH; x++)
            reinterpret_cast<uint16_t *>(frame->line[y])[x] = uint16_t(x * 40503 + y * 977);
    for (auto _ : state) {
        screen_came_back(); // the whole frame, as if every row had changed
        show_frame();
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
    destroy_bitmap(screen);
    screen = frame = game_screen;
    gfx_driver->w = game_width;
    gfx_driver->h = game_height;
    make_frame();
}
BENCHMARK(OneScaledCopyOfAWholeFrame)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
