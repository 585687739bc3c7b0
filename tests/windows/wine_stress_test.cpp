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
#include "wine_setup.h"

namespace {

// A common desktop, where the library's full-screen modes fail and it falls back to its
// windowed driver, whose start and exit are what go wrong.
XServer x;
testing::Environment *const wine_environment =
    testing::AddGlobalTestEnvironment(new WineEnvironment(&x, "1920x1080x24"));

// A top-level X window of the program, and its name.
struct Shown : TreeWindow {
    std::string name;
};

// The program's windows, but for Wine's helpers (the input method's and Direct3D's).
std::vector<Shown> windows_of(const std::string &program) {
    std::vector<Shown> found;
    for (const TreeWindow &window : window_tree(x.display)) {
        size_t quote = window.line.find('"');
        if (!window_of_program(window, program) || quote == std::string::npos) continue;
        Shown w;
        static_cast<TreeWindow &>(w) = window;
        w.name = window.line.substr(quote + 1, window.line.find('"', quote + 1) - quote - 1);
        if (w.name == "Default IME" || w.name.find("D3D") != std::string::npos) continue;
        found.push_back(w);
    }
    return found;
}

// The game's own window, named after the program until the game names it "StackSwap", of at
// least the given size.
bool main_window(const std::string &program, Shown *out, int width = 0, int height = 0) {
    for (const Shown &w : windows_of(program))
        if ((w.name == "StackSwap" || w.name == program) && w.width >= width &&
            w.height >= height) {
            *out = w;
            return true;
        }
    return false;
}

// The library's message box: a window of the program of a box's size.
bool message_box(const std::string &program) {
    for (const Shown &w : windows_of(program))
        if (w.width >= 100 && w.width < 640 && w.height >= 30 && w.height <= 400) return true;
    return false;
}

// The 640x480 frame as the game's window shows it now: in a window of its size, or enlarged by
// a whole number and centred in a larger one, taken back to 640x480 one pixel per enlarged one.
bool shoot_window(const std::string &program, const std::string &name, Image *picture) {
    Shown window;
    Image shot;
    if (!main_window(program, &window, 640, 480) || !screenshot(x.display, name, &shot) ||
        window.x < 0 || window.y < 0 || window.x + window.width > shot.width ||
        window.y + window.height > shot.height)
        return false;
    int scale = std::min(window.width / 640, window.height / 480);
    int left = window.x + (window.width - 640 * scale) / 2;
    int top = window.y + (window.height - 480 * scale) / 2;
    picture->width = 640;
    picture->height = 480;
    picture->rgb.resize(640 * 480 * 3);
    for (int row = 0; row < 480; row++)
        for (int column = 0; column < 640; column++)
            std::copy_n(
                &shot.rgb[(size_t(top + row * scale) * shot.width + left + column * scale) * 3], 3,
                &picture->rgb[(size_t(row) * 640 + column) * 3]);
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

// One start with the focus given focus_ms after the moment the game's window first appeared;
// then the title, the menu, Escape, the closing title and a key, and the end of the program.
Outcome one_start(const std::string &program, int focus_ms, int number, const Image &title,
                  const Image &menu_text) {
    Outcome outcome;
    Process game;
    const std::string tag = "start " + std::to_string(number);
    int64_t started = now_ms();
    auto give_up = [&](const std::string &why) {
        outcome.failure = why;
        if (!wait_exit(&game, 0) && message_box(program)) outcome.failure += "; a message box";
        kill_program(&game);
        if (game.ended && game.status != -1)
            outcome.failure +=
                "; status " + std::to_string(game.status) + ": " + standard_error(game);
        return outcome;
    };
    for (int64_t until = now_ms() + 20000; !windows_of(program).empty(); pause_ms(200))
        if (now_ms() > until) return give_up("a window of the last start is still there");
    if (!run_program(&game, std::vector<std::string>{"wine", game_dir() + "/" + program + ".exe"},
                     fresh_folder(tag), x.display))
        return give_up("wine did not start");

    Shown window;
    auto appears = [&](int width, int height) {
        for (int64_t until = now_ms() + 180000; now_ms() < until; pause_ms(100)) {
            if (main_window(program, &window, width, height)) return true;
            if (wait_exit(&game, 0) || message_box(program)) return false;
        }
        return false;
    };
    if (!appears(0, 0)) return give_up("no window within 180 s");
    pause_ms(focus_ms);
    run_command({"xdotool", "windowfocus", std::to_string(window.id)}, x.display, 5000);
    outcome.window_ms = now_ms() - started;

    auto title_shows = [&] {
        Image shot;
        return shoot_window(program, tag + " title", &shot) &&
               picture_agreement(shot, title) > 0.95;
    };
    auto menu_shows = [&] {
        Image shot;
        return shoot_window(program, tag + " menu", &shot) &&
               text_match(shot, menu_text, WHITE, 0, 346, 640, 48).found > 0.8;
    };
    // The player clicks the game's window if the focus got lost on the way, as the library's
    // tries at full screen may take it away; the game pauses without it.
    auto click = [&] {
        if (main_window(program, &window, 640, 480) && focused_window(x.display) != window.id)
            run_command({"xdotool", "windowfocus", std::to_string(window.id)}, x.display, 5000);
    };
    auto title_shows_with_focus = [&] {
        click();
        return title_shows();
    };
    // The library's full-screen tries alone took 45 s at a load of 30 on two cores.
    if (!shows_within(title_shows_with_focus, &game, 180000))
        return give_up("no title within 180 s");
    // A key the title's first moments flush is tapped again.
    bool at_menu = false;
    for (int tries = 0; tries < 3 && !at_menu; tries++) {
        click();
        send_key(x.display, 0, "space");
        at_menu = shows_within(menu_shows, &game, 8000);
    }
    if (!at_menu) return give_up("no menu");
    outcome.menu_ms = now_ms() - started;
    if (message_box(program)) return give_up("a message box beside the menu");

    bool closing = false;
    for (int tries = 0; tries < 3 && !closing; tries++) {
        click();
        send_key(x.display, 0, "Escape");
        closing = shows_within(title_shows, &game, 8000);
    }
    if (!closing) return give_up("no closing title after Escape");
    click();
    send_key(x.display, 0, "space");
    int64_t asked = now_ms();
    if (!wait_exit(&game, EXIT_DEADLINE_MS))
        return give_up("still running " + std::to_string(EXIT_DEADLINE_MS / 1000) +
                       " s after the closing title");
    outcome.exit_ms = now_ms() - asked;
    if (game.status != 0) return give_up("ended with status " + std::to_string(game.status));
    if (!read_file(game.stderr_path).empty()) {
        outcome.failure = "said: " + read_file(game.stderr_path);
    }
    return outcome;
}

// Twelve starts, the focus given 1 to 12 s after the window first appeared: from the
// library's first tries at a screen mode to after its window has the picture, on a quiet
// machine and a busy one.
TEST(WineStress, EveryStartReachesTheMenuAndEveryExitEndsWithStatus0) {
    const std::string program = "stackswap-solid";
    Image title, menu_text;
    ASSERT_TRUE(reference_picture(TITLE_BMP, &title));
    ASSERT_TRUE(reference_text(-1, 136, 350, "[1] One Player Game", false, &menu_text));
    int good = 0, starts = 0;
    for (int focus_ms = 1000; focus_ms <= 12000; focus_ms += 1000) {
        starts++;
        Outcome outcome = one_start(program, focus_ms, starts, title, menu_text);
        printf("[ stress   ] start %2d, focus %5d ms after the window appeared: %s (focus at %lld "
               "ms, menu at %lld ms, exit %lld ms)\n",
               starts, focus_ms, outcome.failure.empty() ? "good" : outcome.failure.c_str(),
               static_cast<long long>(outcome.window_ms), static_cast<long long>(outcome.menu_ms),
               static_cast<long long>(outcome.exit_ms));
        fflush(stdout);
        EXPECT_EQ(outcome.failure, "") << "start " << starts;
        if (outcome.failure.empty()) good++;
    }
    printf("[ stress   ] %d of %d starts reached the menu and ended with status 0\n", good, starts);
}

} // namespace
