// Starts and exits of the Windows program under Wine as a new player meets them: a 1920x1080
// X server with no window manager, the focus given at another moment of the start-up in each
// start, as a click or Alt+Tab does. Every start must reach the menu, and every exit through the
// menu end with status 0 within 20 s, with no message box on the way. tests/windows/run.sh runs
// it on a Wine prefix of its own, beside the sessions of wine_session_test.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "e2e/harness.h"

namespace {

std::string game_dir() { return getenv("STACKSWAP_WINDOWS_GAME"); }

XServer x;

struct WineEnvironment : testing::Environment {
    void SetUp() override {
        ASSERT_NE(getenv("STACKSWAP_WINDOWS_GAME"), nullptr)
            << "run me through tests/windows/run.sh";
        ASSERT_NE(getenv("WINEPREFIX"), nullptr) << "run me through tests/windows/run.sh";
        std::string why;
        // A common desktop, where the library's full-screen modes fail and it falls back to its
        // windowed driver, whose start and exit are what go wrong.
        ASSERT_TRUE(start_x_server(&x, &why, "1920x1080x24")) << why;
        ASSERT_EQ(run_command({"wineboot", "--init"}, x.display, 180000), 0) << "wineboot failed";
        ASSERT_EQ(run_command({"wineserver", "--wait"}, x.display, 180000), 0);
        ASSERT_EQ(run_command({"wineserver", "--persistent"}, x.display, 20000), 0);
    }
    void TearDown() override {
        run_command({"wineserver", "--kill"}, x.display, 20000);
        stop_everything();
    }
};
testing::Environment *const wine_environment =
    testing::AddGlobalTestEnvironment(new WineEnvironment);

// A top-level X window of the program, as xwininfo lists it.
struct Shown {
    unsigned long id = 0;
    std::string name;
    int width = 0, height = 0, x = 0, y = 0;
};

// The program's windows, but for Wine's helpers (the input method's and Direct3D's).
std::vector<Shown> windows_of(const std::string &program) {
    std::vector<Shown> found;
    std::string tree;
    if (run_command({"xwininfo", "-root", "-tree"}, x.display, 5000, &tree) != 0) return found;
    const std::string of_program = "(\"" + program + ".exe\"";
    for (const std::string &line : lines_of(tree)) {
        size_t quote = line.find('"'), size = line.find(")  ");
        if (line.find(of_program) == std::string::npos || quote == std::string::npos ||
            size == std::string::npos)
            continue;
        Shown w;
        w.name = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
        if (w.name == "Default IME" || w.name.find("D3D") != std::string::npos) continue;
        if (sscanf(line.c_str() + size + 3, "%dx%d+%d+%d", &w.width, &w.height, &w.x, &w.y) != 4)
            continue;
        w.id = strtoul(line.c_str() + line.find("0x"), nullptr, 16);
        found.push_back(w);
    }
    return found;
}

// The game's own window, named after the program until the game names it "StackSwap".
bool main_window(const std::string &program, Shown *out, int width = 0, int height = 0) {
    for (const Shown &w : windows_of(program))
        if ((w.name == "StackSwap" || w.name == program) &&
            (width == 0 || (w.width == width && w.height == height))) {
            *out = w;
            return true;
        }
    return false;
}

// The library's message box: a window of the program of a box's size, not its own window.
bool message_box(const std::string &program) {
    for (const Shown &w : windows_of(program))
        if (w.width >= 100 && w.width <= 600 && w.height >= 30 && w.height <= 400 &&
            !(w.width == 640 && w.height == 480))
            return true;
    return false;
}

// The 640x480 picture at the window's place on the screen.
bool shoot_window(const Shown &window, const std::string &name, Image *picture) {
    Image shot;
    if (!screenshot(x.display, name, &shot) || window.x < 0 || window.y < 0 ||
        window.x + 640 > shot.width || window.y + 480 > shot.height)
        return false;
    picture->width = 640;
    picture->height = 480;
    picture->rgb.resize(640 * 480 * 3);
    for (int row = 0; row < 480; row++)
        std::copy_n(&shot.rgb[(size_t(window.y + row) * shot.width + window.x) * 3], 640 * 3,
                    &picture->rgb[size_t(row) * 640 * 3]);
    return true;
}

// One look a second, as in the session tests: a screenshot is costly here.
bool shows_within(const std::function<bool()> &shown, Process *game, int timeout_ms) {
    for (int64_t until = now_ms() + timeout_ms; now_ms() < until; pause_ms(1000)) {
        if (wait_exit(game, 0)) return false;
        if (shown()) return true;
    }
    return false;
}

// What became of one start.
struct Outcome {
    std::string failure; // empty when all went well
    int64_t window_ms = -1, menu_ms = -1, exit_ms = -1;
};

// One start with the focus given focus_ms after the moment the game's window first appeared
// (after_picture_size false) or first had the picture's size (true); then the title, the menu,
// Escape, the closing title and a key, and the end of the program.
Outcome one_start(const std::string &program, bool after_picture_size, int focus_ms, int number) {
    Outcome outcome;
    Process game;
    const std::string tag = "start " + std::to_string(number);
    int64_t started = now_ms();
    auto give_up = [&](const std::string &why) {
        outcome.failure = why;
        if (!wait_exit(&game, 0) && message_box(program)) outcome.failure += "; a message box";
        kill_program(&game);
        if (game.ended && game.status != -1) {
            std::string said = read_file(game.stderr_path);
            said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
            outcome.failure += "; status " + std::to_string(game.status) + ": " + said;
        }
        return outcome;
    };
    for (int64_t until = now_ms() + 20000; !windows_of(program).empty(); pause_ms(200))
        if (now_ms() > until) return give_up("a window of the last start is still there");
    if (!run_program(&game, std::vector<std::string>{"wine", game_dir() + "/" + program + ".exe"},
                     fresh_folder(tag), x.display))
        return give_up("wine did not start");

    Shown window;
    auto appears = [&](int width, int height) {
        for (int64_t until = now_ms() + 90000; now_ms() < until; pause_ms(100)) {
            if (main_window(program, &window, width, height)) return true;
            if (wait_exit(&game, 0) || message_box(program)) return false;
        }
        return false;
    };
    if (!appears(after_picture_size ? 640 : 0, after_picture_size ? 480 : 0))
        return give_up("no window within 90 s");
    pause_ms(focus_ms);
    run_command({"xdotool", "windowfocus", std::to_string(window.id)}, x.display, 5000);
    if (!appears(640, 480)) return give_up("no 640x480 window within 90 s");
    outcome.window_ms = now_ms() - started;
    // Once the picture shows, the player clicks it if it lost the focus on the way.
    if (focused_window(x.display) != window.id)
        run_command({"xdotool", "windowfocus", std::to_string(window.id)}, x.display, 5000);

    Image title, menu_text;
    if (!reference_picture(TITLE_ENTRY, &title) ||
        !reference_text(-1, 136, 350, "[1] One Player Game", false, &menu_text))
        return give_up("no reference pictures");
    auto title_shows = [&] {
        Image shot;
        return shoot_window(window, tag + " title", &shot) && picture_agreement(shot, title) > 0.95;
    };
    auto menu_shows = [&] {
        Image shot;
        return shoot_window(window, tag + " menu", &shot) &&
               text_match(shot, menu_text, WHITE, 0, 346, 640, 48).found > 0.8;
    };
    if (!shows_within(title_shows, &game, 60000)) return give_up("no title within 60 s");
    // A key the title's first moments flush is tapped again.
    bool at_menu = false;
    for (int tries = 0; tries < 3 && !at_menu; tries++) {
        type_key(x.display, "space");
        at_menu = shows_within(menu_shows, &game, 8000);
    }
    if (!at_menu) return give_up("no menu");
    outcome.menu_ms = now_ms() - started;
    if (message_box(program)) return give_up("a message box beside the menu");

    bool closing = false;
    for (int tries = 0; tries < 3 && !closing; tries++) {
        type_key(x.display, "Escape");
        closing = shows_within(title_shows, &game, 8000);
    }
    if (!closing) return give_up("no closing title after Escape");
    type_key(x.display, "space");
    int64_t asked = now_ms();
    if (!wait_exit(&game, 20000)) return give_up("still running 20 s after the closing title");
    outcome.exit_ms = now_ms() - asked;
    if (game.status != 0) return give_up("ended with status " + std::to_string(game.status));
    if (!read_file(game.stderr_path).empty()) {
        outcome.failure = "said: " + read_file(game.stderr_path);
    }
    return outcome;
}

// Twelve starts: the focus 0.5 to 3 s after the window first appeared, then as long after it
// first had the picture's size, where the library's windowed driver is already up.
TEST(WineStress, EveryStartReachesTheMenuAndEveryExitEndsWithStatus0) {
    const std::string program = "stackswap-solid";
    int good = 0, starts = 0;
    for (bool after_picture_size : {false, true})
        for (int focus_ms = 500; focus_ms <= 3000; focus_ms += 500) {
            starts++;
            Outcome outcome = one_start(program, after_picture_size, focus_ms, starts);
            printf("[ stress   ] start %2d, focus %4d ms after the window %s: %s (window %lld ms, "
                   "menu %lld ms, exit %lld ms)\n",
                   starts, focus_ms, after_picture_size ? "had 640x480" : "appeared",
                   outcome.failure.empty() ? "good" : outcome.failure.c_str(),
                   static_cast<long long>(outcome.window_ms),
                   static_cast<long long>(outcome.menu_ms),
                   static_cast<long long>(outcome.exit_ms));
            fflush(stdout);
            EXPECT_EQ(outcome.failure, "") << "start " << starts;
            if (outcome.failure.empty()) good++;
        }
    printf("[ stress   ] %d of %d starts reached the menu and ended with status 0\n", good, starts);
}

} // namespace
