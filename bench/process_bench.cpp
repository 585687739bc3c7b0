// The real program under a private X server: time from start to the first title frame, the
// processor it uses while it waits in the title effect, the menu and a live two-player match (the
// last two also with two stand-in pads plugged in, and the match also full screen on 1920x1080,
// 3840x2160 and 1366x768 desktops), and the pace at which a match's frames reach the screen, at
// 640x480 and full screen at 1366x768.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/display.h"
#include "harness/pads.h"
#include "harness/processes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

static XServer x_server;
static Display *x_display;

// The viewable child of a window at width x height, or 0.
static Window shown_child(Window parent, Display *display = x_display, int width = 640,
                          int height = 480) {
    Window root, grandparent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &grandparent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width == width &&
            attributes.height == height)
            found = children[i];
    }
    XFree(children);
    return found;
}

// The window that shows the game: the library keeps its class-named window unmapped and draws
// into a 640x480 one. This X server runs nothing else, so it is the one shown at that size.
static Window game_window() { return shown_child(DefaultRootWindow(x_display)); }

// The window the library draws into, on a screen of width x height with nothing else on it: the
// shown one at that size or its child of that size.
static Window drawn_window(Display *display = x_display, int width = 640, int height = 480) {
    Window shown = shown_child(DefaultRootWindow(display), display, width, height);
    Window inner = shown ? shown_child(shown, display, width, height) : 0;
    return inner ? inner : shown;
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

// Each run starts in a fresh folder of its own under build/bench-output, with blocks.dat, and
// with pad_count stand-in pads plugged in (Xbox-style, at rest), whose FIFOs go into pads.
static bool start_game(Process *game, const std::string &name,
                       const std::string &program = "stackswap", int pad_count = 0,
                       std::vector<StandInPad> *pads = nullptr,
                       const std::string &display = x_server.display) {
    std::string folder = STACKSWAP_BUILD_DIR "/bench-output/" + name;
    empty_folder(folder);
    if (!copy_file(STACKSWAP_BUILD_DIR "/blocks.dat", folder + "/blocks.dat")) return false;
    std::vector<std::string> env;
    if (pad_count > 0) {
        pads->resize(pad_count);
        for (int i = 0; i < pad_count; i++)
            if (!plug_in(&(*pads)[i], folder + "/js" + std::to_string(i), 8, 11, XBOX_REST))
                return false;
        env = stand_in_environment(*pads);
    }
    return run_program(game, STACKSWAP_BUILD_DIR "/" + program, folder, display, env);
}

// From the title through the menu into a live two-player match; the class-named window, or 0.
static unsigned long start_two_player_match(Process *game, const std::string &name,
                                            const std::string &program = "stackswap",
                                            int pad_count = 0,
                                            std::vector<StandInPad> *pads = nullptr,
                                            const std::string &display = x_server.display) {
    if (!start_game(game, name, program, pad_count, pads, display)) return 0;
    unsigned long window = find_window(display, "StackSwap", 10000);
    pause_ms(2000);
    send_key(display, window, "space");
    pause_ms(500);
    send_key(display, window, "2");
    pause_ms(1000);
    return window;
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

// The game's share of one core over the next 20 s, as the counter core_pct; the game is ended
// after. False (with the benchmark skipped) when it ended by itself meanwhile.
static bool measure_processor_use(Process *game, benchmark::State &state) {
    long before = cpu_ticks(*game);
    int64_t from = now_ms();
    pause_ms(20000);
    long used = cpu_ticks(*game) - before;
    double seconds = (now_ms() - from) / 1000.0;
    bool running = !wait_exit(game, 0);
    kill_program(game);
    if (!running || before < 0) {
        state.SkipWithError("the game ended during the measurement");
        return false;
    }
    state.SetIterationTime(seconds);
    state.counters["core_pct"] = 100.0 * used / sysconf(_SC_CLK_TCK) / seconds;
    state.counters["target_pct"] = 10;
    return true;
}

// Share of one core the game uses over 20 s of one stage, read from /proc; the second argument
// is the number of stand-in pads plugged in, which the game then reads all along.
static void ProcessorUse(benchmark::State &state) {
    Stage stage = Stage(state.range(0));
    int pad_count = int(state.range(1));
    const char *names[] = {"title effect", "menu", "live two-player match"};
    std::string name = names[stage];
    if (pad_count > 0) name += ", " + std::to_string(pad_count) + " pads";
    for (auto _ : state) {
        Process game;
        std::vector<StandInPad> pads;
        bool started = stage == TWO_PLAYER_MATCH
                           ? start_two_player_match(&game, name, "stackswap", pad_count, &pads) != 0
                           : start_game(&game, name, "stackswap", pad_count, &pads);
        if (!started) {
            state.SkipWithError("cannot start the game");
            return;
        }
        if (stage != TWO_PLAYER_MATCH) {
            unsigned long window = find_window(x_server.display, "StackSwap", 10000);
            pause_ms(2000);
            if (stage == MENU) send_key(x_server.display, window, "space");
            pause_ms(1000);
        }
        bool measured = measure_processor_use(&game, state);
        for (StandInPad &pad : pads)
            pull_out(&pad);
        if (!measured) return;
    }
    state.SetLabel(name);
}
BENCHMARK(ProcessorUse)
    ->Args({TITLE, 0})
    ->Args({MENU, 0})
    ->Args({TWO_PLAYER_MATCH, 0})
    ->Args({MENU, 2})
    ->Args({TWO_PLAYER_MATCH, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// A live two-player match full screen on a larger desktop (its own X server, at 24-bit depth as
// desktops are), where every frame is scaled on its way to the screen: by a whole number, 2x at
// 1920x1080 and 4x at 3840x2160, and through the filter, 1.6x, at 1366x768. Held against the match
// above, on the 640x480 screen.
static void ProcessorUseFullScreen(benchmark::State &state) {
    const char *screens[] = {"1920x1080x24", "3840x2160x24", "1366x768x24"};
    std::string screen = screens[state.range(0)];
    XServer desktop;
    std::string why;
    if (!start_x_server(&desktop, &why, screen)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        Process game;
        if (!start_two_player_match(&game, "match on " + screen, "stackswap", 0, nullptr,
                                    desktop.display)) {
            state.SkipWithError("cannot start the game");
            break;
        }
        if (!measure_processor_use(&game, state)) break;
    }
    stop_x_server(&desktop);
    state.SetLabel("live two-player match on " + screen);
}
BENCHMARK(ProcessorUseFullScreen)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

static int damage_event_base = -1; // -1: the X server has no DAMAGE extension

// The moments (milliseconds) at which the window's picture changed over duration_ms, by the
// server's clock: when it drew, not when this process got round to reading the news, which on a
// busy machine can be later. The server reports every rectangle drawn; the rectangles of one
// drawing request come as a run of events marked "more", and count as one change.
static std::vector<int64_t> picture_changes(Display *display, int event_base, Window window,
                                            int duration_ms) {
    std::vector<int64_t> changes;
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    XSync(display, False);
    bool in_run = false;
    Time first = 0;
    int64_t until = now_ms() + duration_ms;
    for (int64_t now = now_ms(); now < until; now = now_ms()) {
        // Idle until the server writes: the measurement must not take the game's processor.
        pollfd wait = {ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, int(until - now));
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XDamageNotify) continue;
            const XDamageNotifyEvent &notice = reinterpret_cast<XDamageNotifyEvent &>(event);
            if (changes.empty()) first = notice.timestamp;
            // X time is 32 bits of milliseconds and wraps; differences stay right.
            if (!in_run) changes.push_back(uint32_t(notice.timestamp - first));
            in_run = notice.more;
        }
    }
    XDamageDestroy(display, damage);
    XSync(display, True);
    return changes;
}

constexpr double FRAME_MS = 1000.0 / 60;
constexpr double FRAME_TOLERANCE_MS = 2;

// The value below which a share of the sorted values lies (nearest rank).
static double percentile(const std::vector<double> &sorted, double share) {
    size_t rank = size_t(std::ceil(share * sorted.size()));
    return sorted[std::min(sorted.size(), std::max<size_t>(rank, 1)) - 1];
}

// How evenly a live two-player match's frames reach the screen: the intervals between changes of
// the shown picture over 10 s, the share of them within 16.67 +- 2 ms, the share within 2 ms of a
// whole number of 60 Hz frames, and their spread. The second argument, when 1 or 2, puts the match
// full screen on a desktop of its own, 1366x768 (through the filter) or 1920x1080 (2x). There only
// the rows that changed are sent, and a frame that changed none sends nothing: the changes come
// a few frames apart, each on a frame of the 60 Hz clock.
static void FramePacing(benchmark::State &state) {
    const char *program = state.range(0) ? "stackswap-solid" : "stackswap";
    const char *screens[] = {"", "1366x768x24", "1920x1080x24"};
    const int widths[] = {640, 1366, 1920}, heights[] = {480, 768, 1080};
    const int screen = int(state.range(1));
    const bool filtered = screen > 0; // a desktop of its own
    if (damage_event_base < 0) {
        state.SkipWithError("the X server has no DAMAGE extension");
        return;
    }
    XServer desktop;
    Display *watched = x_display;
    int event_base = damage_event_base;
    std::string display = x_server.display;
    if (filtered) {
        std::string why;
        if (!start_x_server(&desktop, &why, screens[screen])) {
            state.SkipWithError(why.c_str());
            return;
        }
        display = desktop.display;
        watched = XOpenDisplay(display.c_str());
        int error_base, major = 1, minor = 1;
        if (!watched || !XDamageQueryExtension(watched, &event_base, &error_base) ||
            !XDamageQueryVersion(watched, &major, &minor)) {
            if (watched) XCloseDisplay(watched);
            stop_x_server(&desktop);
            state.SkipWithError("cannot watch the desktop");
            return;
        }
    }
    std::string name = std::string("frame pacing ") + program + " " + screens[screen];
    for (auto _ : state) {
        Process game;
        if (!start_two_player_match(&game, name, program, 0, nullptr, display)) {
            state.SkipWithError("cannot start the game");
            break;
        }
        Window window = drawn_window(watched, widths[screen], heights[screen]);
        std::vector<int64_t> changes;
        if (window) changes = picture_changes(watched, event_base, window, 10000);
        bool running = !wait_exit(&game, 0);
        kill_program(&game);
        if (!running || changes.size() < 3) {
            state.SkipWithError("the match ended or showed no frames during the measurement");
            break;
        }
        std::vector<double> intervals;
        for (size_t i = 1; i < changes.size(); i++)
            intervals.push_back(double(changes[i] - changes[i - 1]));
        size_t within = std::count_if(intervals.begin(), intervals.end(), [](double ms) {
            return std::fabs(ms - FRAME_MS) <= FRAME_TOLERANCE_MS;
        });
        size_t on_grid = std::count_if(intervals.begin(), intervals.end(), [](double ms) {
            double frames = std::max(1.0, std::round(ms / FRAME_MS));
            return std::fabs(ms - frames * FRAME_MS) <= FRAME_TOLERANCE_MS;
        });
        std::sort(intervals.begin(), intervals.end());
        state.SetIterationTime((changes.back() - changes.front()) / 1000.0);
        state.counters["frames"] = double(changes.size());
        state.counters["within_pct"] = 100.0 * within / intervals.size();
        state.counters["on_grid_pct"] = 100.0 * on_grid / intervals.size();
        state.counters["median_ms"] = percentile(intervals, 0.5);
        state.counters["p95_ms"] = percentile(intervals, 0.95);
        state.counters["p99_ms"] = percentile(intervals, 0.99);
        state.counters["target_pct"] = 90;
    }
    if (filtered) {
        XCloseDisplay(watched);
        stop_x_server(&desktop);
    }
    state.SetLabel(std::string(program) +
                   (filtered ? std::string(" full screen on ") + screens[screen] : ""));
}
BENCHMARK(FramePacing)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({0, 2})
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
    // The protocol has a client say its version before any other request of the extension.
    int damage_error_base, major = 1, minor = 1;
    if (!XDamageQueryExtension(x_display, &damage_event_base, &damage_error_base) ||
        !XDamageQueryVersion(x_display, &major, &minor))
        damage_event_base = -1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    XCloseDisplay(x_display);
    stop_everything();
    return 0;
}
