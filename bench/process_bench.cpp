// The real program under a private X server: time from start to the first title frame, and the
// processor it uses while it waits in the title effect, the menu and a live two-player match.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/processes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

static XServer x_server;
static Display *x_display;

// The window that shows the game: the library keeps its class-named window unmapped and draws
// into a 640x480 one. This X server runs nothing else, so it is the one shown at that size.
static Window game_window() {
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x_display, DefaultRootWindow(x_display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x_display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width == 640 &&
            attributes.height == 480)
            found = children[i];
    }
    XFree(children);
    return found;
}

// True when the window shows anything but black: the first frame of the title is up.
static bool shows_a_frame(Window window) {
    XImage *image = XGetImage(x_display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image) return false;
    bool lit = false;
    for (int y = 0; y < 480 && !lit; y += 2)
        for (int x = 0; x < 640 && !lit; x += 2)
            lit = XGetPixel(image, x, y) != 0;
    XDestroyImage(image);
    return lit;
}

// A window can vanish between two requests when a game is ended; that is no fault here.
static int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// Each run starts in a fresh folder of its own under build/bench-output, with blocks.dat.
static bool start_game(Process *game, const std::string &name) {
    std::string folder = STACKSWAP_BUILD_DIR "/bench-output/" + name;
    empty_folder(folder);
    if (!copy_file(STACKSWAP_BUILD_DIR "/blocks.dat", folder + "/blocks.dat")) return false;
    return run_program(game, STACKSWAP_BUILD_DIR "/stackswap", folder, x_server.display);
}

// Milliseconds from the start of the process to the first frame of the title on the screen.
static void StartUpToFirstTitleFrame(benchmark::State &state) {
    std::vector<double> runs;
    for (auto _ : state) {
        Process game;
        int64_t started = now_ms();
        if (!start_game(&game, "start-up")) {
            state.SkipWithError("cannot start the game");
            return;
        }
        Window window = 0;
        bool seen = false;
        while (!seen && now_ms() - started < 10000) {
            if (!window) window = game_window();
            seen = window && shows_a_frame(window);
            if (!seen) usleep(1000);
        }
        double elapsed = double(now_ms() - started);
        kill_program(&game);
        if (!seen) {
            state.SkipWithError("no title frame within 10 s");
            return;
        }
        state.SetIterationTime(elapsed / 1000);
        runs.push_back(elapsed);
    }
    std::sort(runs.begin(), runs.end());
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["target_ms"] = 300;
}
BENCHMARK(StartUpToFirstTitleFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

enum Stage { TITLE, MENU, TWO_PLAYER_MATCH };

// Share of one core the game uses over 20 s of one stage, read from /proc.
static void ProcessorUse(benchmark::State &state) {
    Stage stage = Stage(state.range(0));
    const char *names[] = {"title effect", "menu", "live two-player match"};
    for (auto _ : state) {
        Process game;
        if (!start_game(&game, names[stage])) {
            state.SkipWithError("cannot start the game");
            return;
        }
        unsigned long window = find_window(x_server.display, "StackSwap", 10000);
        pause_ms(2000);
        if (stage >= MENU) send_key(x_server.display, window, "space");
        if (stage >= TWO_PLAYER_MATCH) {
            pause_ms(500);
            send_key(x_server.display, window, "2");
        }
        pause_ms(1000);
        long before = cpu_ticks(game);
        int64_t from = now_ms();
        pause_ms(20000);
        long used = cpu_ticks(game) - before;
        double seconds = (now_ms() - from) / 1000.0;
        bool running = !wait_exit(&game, 0);
        kill_program(&game);
        if (!running || before < 0) {
            state.SkipWithError("the game ended during the measurement");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["core_pct"] = 100.0 * used / sysconf(_SC_CLK_TCK) / seconds;
        state.counters["target_pct"] = 10;
    }
    state.SetLabel(names[stage]);
}
BENCHMARK(ProcessorUse)
    ->Arg(TITLE)
    ->Arg(MENU)
    ->Arg(TWO_PLAYER_MATCH)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string why;
    if (!start_x_server(&x_server, &why)) {
        fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    x_display = XOpenDisplay(x_server.display.c_str());
    XSetErrorHandler(ignore_x_error);
    if (!x_display) {
        fprintf(stderr, "cannot open %s\n", x_server.display.c_str());
        stop_everything();
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(x_display);
    stop_everything();
    return 0;
}
