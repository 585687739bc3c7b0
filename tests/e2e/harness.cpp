// The game layer of the whole-program tests: folders named after the test, game runs, reference
// pictures and texts drawn from blocks.dat, and the saved table.
#include "harness.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

std::string build_dir() { return STACKSWAP_BUILD_DIR; }
std::string output_dir() { return STACKSWAP_E2E_OUTPUT; }

// GoogleTest joins the parts of a parameterised name with slashes, so these become underscores and
// the folder stays one level deep: suite "Cases/DesktopScreen" with test "Takes/NoPlayersFile"
// gives "Cases_DesktopScreen.Takes_NoPlayersFile". Outside a running test the name is "none", and
// that folder is not emptied.
std::string test_folder() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    std::replace(name.begin(), name.end(), '/', '_');
    std::string folder = output_dir() + "/" + name;
    // Screenshots an earlier run of the same test left would pass for this run's evidence.
    static std::string emptied;
    // The screenshot, reference and fresh-folder helpers all come through here many times in one
    // test. Remembering the folder last emptied clears it on the test's first call alone; clearing
    // it at each call would delete what the test had already stored.
    if (info && folder != emptied) {
        empty_folder(folder);
        emptied = folder;
    }
    return folder;
}

// A second call with the same name in one test empties the folder again, so anything still needed
// from the first use must be read before it.
std::string fresh_folder(const std::string &name) {
    // Left over from an earlier run of the same test: start empty.
    std::string folder = test_folder() + "/" + name;
    empty_folder(folder);
    return folder;
}

std::string game_folder(const std::string &name, bool with_datafile) {
    std::string folder = fresh_folder(name);
    if (with_datafile) copy_file(build_dir() + "/blocks.dat", folder + "/blocks.dat");
    return folder;
}

// For folders that another user account must be able to enter. The base is made on the first call,
// shared by later calls in this process and removed with its contents when the process exits
// normally. An empty string means that the base could not be made.
std::string reachable_folder(const std::string &name) {
    static struct Base {
        std::string path;
        ~Base() {
            // The overload with an error code reports a failed removal instead of throwing; an
            // exception leaving this destructor would end the test program.
            std::error_code ignored;
            if (!path.empty()) std::filesystem::remove_all(path, ignored);
        }
    } base;
    if (base.path.empty()) {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. It
        // creates the folder with mode 0700, hence the chmod to 0755 that lets others pass
        // through.
        char path[] = "/tmp/stackswap-tests.XXXXXX";
        if (!mkdtemp(path) || chmod(path, 0755) != 0) return "";
        base.path = path;
    }
    std::string folder = base.path + "/" + name;
    empty_folder(folder);
    // Set explicitly, since the mode a new folder gets depends on the umask.
    chmod(folder.c_str(), 0755);
    return folder;
}

bool screenshot(const std::string &display, const std::string &name, Image *image) {
    make_folders(test_folder());
    return save_screen(display, test_folder() + "/" + name + ".png", image);
}

// GoogleTest accepts letters, digits and underscores in a parameter's name, so a program called
// "a-b" is listed as "a_b".
std::string program_test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// Numbers the output files across the whole process, so two drawings made in one test do not share
// a file.
static int reference_count = 0;

// A reference is the same for every test of a program: drawn once, by a tool that costs a
// process start each time.
static bool run_reference(std::vector<std::string> argv, Image *image) {
    // The key is the whole request, without the output path. A failed drawing is not stored, so
    // the next request for it runs the tool again.
    static std::map<std::vector<std::string>, Image> drawn;
    auto known = drawn.find(argv);
    if (known != drawn.end()) {
        *image = known->second;
        return true;
    }
    std::string out = test_folder() + "/reference-" + std::to_string(++reference_count) + ".bmp";
    make_folders(test_folder());
    // The tool's arguments are ordered: the datafile, then the request, then the output file last.
    std::vector<std::string> command = {STACKSWAP_REFERENCE, build_dir() + "/blocks.dat"};
    command.insert(command.end(), argv.begin(), argv.end());
    command.push_back(out);
    // Generous: under load the tool's start alone can take many seconds.
    if (run_command(command, "", 60000) != 0 || !load_image(out, image)) return false;
    drawn[argv] = *image;
    return true;
}

bool reference_picture(int entry, Image *image) {
    return run_reference({"picture", std::to_string(entry)}, image);
}

bool reference_text(int font_entry, int centre_x, int y, const std::string &text, bool middle,
                    Image *image) {
    return run_reference({"text", std::to_string(font_entry), std::to_string(centre_x),
                          std::to_string(y), middle ? "middle" : "top", text},
                         image);
}

// Looks for the window before asking whether the game has ended, and checks the deadline after
// both, so even a limit of 0 gets one look. Noticing an early exit saves waiting out the full
// limit for a window that cannot come.
bool wait_for_game_window(GameRun &run, int64_t within_ms, std::string *why) {
    for (int64_t until = now_ms() + within_ms;; pause_ms(100)) {
        // The assignment is meant: the id is kept in run.window for the keys sent later, and 0
        // means no window yet.
        if ((run.window = find_window(run.x.display, GAME_CLASS, 0))) return true;
        if (wait_exit(&run.game, 0)) {
            *why = "the game ended with status " + std::to_string(run.game.status) +
                   " before its window showed";
            return false;
        }
        if (now_ms() > until) {
            *why = "no game window within " + std::to_string(within_ms / 1000) + " s";
            return false;
        }
    }
}

// Goes through X server, program, window and title in that order and stops at the first that
// fails, with the reason in *why. On success the title is showing and the wait for the game to
// rest has been made, so the caller can send a key straight away.
bool start_game_run(GameRun &run, const std::string &program, const std::string &folder,
                    std::string *why, const std::vector<std::string> &env) {
    run.folder = folder;
    if (!start_x_server(&run.x, why)) return false;
    if (!run_program(&run.game, program, folder, run.x.display, env)) {
        *why = "cannot start " + program;
        return false;
    }
    // Generous: with eight tests starting at once beside two busy loops, a start once went
    // 20 s without its window.
    const int START_MS = 60000;
    if (!wait_for_game_window(run, START_MS, why)) {
        *why += "; it said: " + read_file(run.game.stderr_path);
        return false;
    }
    // The window and the title each get the full START_MS, so a slow start may take nearly two
    // minutes before it counts as a failure.
    testing::AssertionResult title = wait_for(run, TITLE_SCREEN, nullptr, START_MS);
    if (!title) {
        *why = std::string(title.message()) + "; it said: " + read_file(run.game.stderr_path);
        return false;
    }
    return true;
}

// The menu lines are 19 characters of the library's 8-pixel font from x = 60: centre 136.
const ScreenText MENU_LINES[3] = {{-1, 136, 350, false, "[1] One Player Game", WHITE},
                                  {-1, 136, 366, false, "[2] Two Player Game", WHITE},
                                  {-1, 136, 382, false, "[ESC] Exit the Game", WHITE}};
const ScreenText TABLE_HEADING = {HEADING_FONT, 320, 16, false, "HIGH SCORES", HIGHLIGHT};
const ScreenText NEW_HIGH_SCORE = {HEADING_FONT, 320, 100, false, "New High Score!", HIGHLIGHT};

// Works on its own copy, so the shared constants keep their colour. The colour is not part of the
// request to the reference tool: one cached drawing serves both the plain and the highlighted form
// of a text.
ScreenText in_colour(ScreenText text, Rgb colour) {
    text.colour = colour;
    return text;
}
ScreenText highlighted(ScreenText text) { return in_colour(text, HIGHLIGHT); }
ScreenText name_in_entry(const std::string &name) {
    return {TEXT_FONT, 320, 250, false, name, NAME_GREEN};
}
// Rows count from 0 and lie 32 pixels apart: row 0 has its top at y = 95, row 9 at 95 + 288 = 383.
ScreenText table_name(int row, const std::string &name) {
    return {TEXT_FONT, 220, 95 + 32 * row, false, name, WHITE};
}
// 160 and 480 are the centres of the left and right halves of the 640-pixel picture, and y = 240
// is the middle of the text, not its top.
ScreenText banner(int player, const std::string &text) {
    return {HEADING_FONT, player == 1 ? 160 : 480, 240, true, text, WHITE};
}

// Gives the share of the text's pixels found in its colour, or -1 when the reference cannot be
// drawn. That -1 would read as "not there" to shows(), for wanted and absent texts alike, which is
// why look_for() calls prepare() first and reports a failed drawing as such.
double text_shown(const Image &shot, const ScreenText &text) {
    Image reference;
    if (!reference_text(text.font_entry, text.centre_x, text.y, text.text, text.middle, &reference))
        return -1;
    // Compares a band up to 48 pixels high around the text, across the full width. A text with its
    // top at 16 is looked for in rows 12 to 59, one with its middle at 240 in rows 216 to 263.
    // Both ends are held inside the picture: a top at 450 gives 446 and a height of 34.
    int top = std::max(text.middle ? text.y - 24 : text.y - 4, 0);
    return text_match(shot, reference, text.colour, 0, top, 640, std::min(48, 480 - top)).found;
}

bool clock_reads(const Image &shot, const std::string &time) {
    // Where the scoreboard prints the clock: centred on x = 320, its top at y = 130.
    const int BOX_X = 290, BOX_Y = 130, BOX_WIDTH = 60, BOX_HEIGHT = 25;
    Image reference;
    if (!reference_text(TEXT_FONT, 320, BOX_Y, time, false, &reference)) return false;
    TextMatch seen = text_match(shot, reference, WHITE, BOX_X, BOX_Y, BOX_WIDTH, BOX_HEIGHT);
    // Both figures are needed to tell digits apart: a digit whose strokes cover those of the
    // wanted one scores high on found, and the low limit on stray turns it down.
    return seen.found > 0.9 && seen.stray < 0.05;
}

static Screen text_screen(const std::string &name, std::vector<ScreenText> texts,
                          std::vector<ScreenText> absent = {}, bool takes_a_key = true) {
    return {.name = name,
            .texts = std::move(texts),
            .absent = std::move(absent),
            .takes_a_key = takes_a_key};
}

const Screen TITLE_SCREEN = {.name = "the title", .picture = TITLE_BMP, .takes_a_key = true};
// The exit line is never highlighted when the menu first shows.
const Screen MENU_SCREEN = text_screen("the menu", {MENU_LINES[2]});
// The match darkens its background picture; the blocks of a well are what shows it.
const Screen MATCH_SCREEN = {
    .name = "the match", .absent = {MENU_LINES[2]}, .blocks_in_well = true};
const Screen TABLE_SCREEN = text_screen("the table", {TABLE_HEADING});
// Shares its picture with TITLE_SCREEN and differs from it in name alone, so a wait for it cannot
// tell the two apart. What makes it the closing title is that the menu was on show before the key.
const Screen CLOSING_TITLE_SCREEN = {
    .name = "the closing title", .picture = TITLE_BMP, .takes_a_key = true};
// Known by its window's class, not by its pixels: shows() answers from the window search and
// look_for() takes no screenshots for it.
const Screen MESSAGE_BOX_SCREEN = {.name = "a message box", .window_class = "xmessage"};

// The absence of "P" means an emptied entry when the step before it showed "P", as in type_name(),
// which deletes "Player 1" letter by letter.
Screen name_entry_screen(const std::string &name) {
    // An empty name is known by the last letter having gone.
    if (name.empty()) return text_screen("the name entry emptied", {}, {name_in_entry("P")});
    return text_screen("the name entry showing \"" + name + "\"", {name_in_entry(name)});
}

Screen offered_name_screen(int player) {
    std::string name = "Player " + std::to_string(player);
    return text_screen("the name entry offering \"" + name + "\"", {name_in_entry(name)});
}

// The results go away by themselves, so the last argument says that they take no key;
// wait_for_one_of() then gives the game a short time to rest instead of the long one.
Screen results_screen(const std::string &left, const std::string &right) {
    return text_screen("the results " + left + " " + right, {banner(1, left), banner(2, right)}, {},
                       false);
}

// Draws everything the screen is compared with and drops the images: the point is to fill the
// cache in run_reference(), so that the comparisons made under a deadline start no process.
testing::AssertionResult prepare(const Screen &screen) {
    Image reference;
    for (const auto *texts : {&screen.texts, &screen.absent})
        for (const ScreenText &text : *texts)
            if (!reference_text(text.font_entry, text.centre_x, text.y, text.text, text.middle,
                                &reference))
                return testing::AssertionFailure() << "cannot draw \"" << text.text << "\"";
    if (screen.picture >= 0 && !reference_picture(screen.picture, &reference))
        return testing::AssertionFailure() << "cannot draw the picture of " << screen.name;
    return testing::AssertionSuccess();
}

// All conditions set in the screen must hold together. A wanted text needs more than 0.8 of its
// pixels and an absent one less than 0.2, so a half-drawn text at 0.5 counts as neither, and the
// caller looks again.
bool shows(const std::string &display, const Image &shot, const Screen &screen) {
    if (!screen.window_class.empty()) return find_window(display, screen.window_class, 0) != 0;
    for (const ScreenText &text : screen.texts)
        if (text_shown(shot, text) <= 0.8) return false;
    for (const ScreenText &text : screen.absent)
        if (text_shown(shot, text) >= 0.2) return false;
    // A negative number means that the screen has no picture to compare.
    if (screen.picture >= 0) {
        Image picture;
        if (!reference_picture(screen.picture, &picture) ||
            picture_agreement(shot, picture) <= 0.95)
            return false;
    }
    // The well is 192x384 pixels, 6 columns by 12 rows of 32-pixel cells. More than five different
    // colours in it are taken as blocks.
    return !screen.blocks_in_well || distinct_colours(shot, LEFT_WELL_X, WELL_Y, 192, 384) > 5;
}

// The name becomes a file name, so the double quotes around an entered name are turned into single
// ones.
static std::string shot_name(const Screen &screen) {
    std::string name = screen.name;
    std::replace(name.begin(), name.end(), '"', '\'');
    return name;
}

// The one deadline loop: screenshots until one of the screens shows (*which gets its index), or
// until gone() says that none will.
static testing::AssertionResult look_for(const std::string &display,
                                         const std::vector<Screen> &screens, Image *shot,
                                         int timeout_ms, const std::function<std::string()> &gone,
                                         size_t *which = nullptr, int left = 0, int top = 0,
                                         int scale = 1) {
    Image own;
    if (!shot) shot = &own;
    std::string names;
    for (const Screen &screen : screens)
        names += (names.empty() ? "" : " or ") + screen.name;
    // The references are drawn before the deadline starts: their tool is slow under load, and
    // the deadline is the screen's.
    for (const Screen &screen : screens)
        if (testing::AssertionResult drawn = prepare(screen); !drawn) return drawn;
    // Screenshots can be left out when the one screen waited for is a window; in a list, another
    // screen may need the pixels.
    const bool window_only = screens.size() == 1 && !screens[0].window_class.empty();
    // Only the last look is kept as a file, for the reader of a failure: a PNG written at every
    // look, five a second, takes processor time the side-by-side tests need.
    Image grabbed;
    // Writes the screen as grabbed, before any shrinking, under the name of the first screen in
    // the list, whichever one matched. With no screenshot taken there is nothing to write.
    auto keep_last_look = [&] {
        if (!grabbed.rgb.empty()) {
            make_folders(test_folder());
            save_png(test_folder() + "/" + shot_name(screens[0]) + ".png", grabbed);
        }
    };
    int64_t until = now_ms() + timeout_ms;
    for (;;) {
        // The screens are known by what the game draws at 640x480: a picture shown larger is
        // shrunk back first, and one not yet that large shows none of them.
        bool seen = window_only || grab_screen(display, &grabbed);
        if (seen && !window_only) {
            if (left || top || scale > 1) {
                // At scale 2 with the picture at (320, 60), the shot must be at least 320 + 1280 =
                // 1600 wide and 60 + 960 = 1020 high. A smaller one is treated as a look that
                // showed nothing, so shrink_picture() does not read past its edges.
                seen = grabbed.width >= left + 640 * scale && grabbed.height >= top + 480 * scale;
                if (seen) *shot = shrink_picture(grabbed, scale, left, top, false).picture;
            } else {
                *shot = grabbed;
            }
        }
        if (seen) {
            // Where several screens would match, the first in the caller's list wins.
            for (size_t i = 0; i < screens.size(); i++)
                if (shows(display, *shot, screens[i])) {
                    if (which) *which = i;
                    keep_last_look();
                    return testing::AssertionSuccess();
                }
        }
        // Asked after the look, so a screen that is still visible counts even if the game has just
        // ended.
        std::string why = gone();
        if (!why.empty()) {
            keep_last_look();
            return testing::AssertionFailure() << "no " << names << ": " << why;
        }
        // Checked at the end of the round, so there is at least one look whatever the timeout.
        if (now_ms() >= until) break;
        pause_ms(200);
    }
    keep_last_look();
    return testing::AssertionFailure() << "no " << names << " within " << timeout_ms / 1000 << " s";
}

// For a display without a GameRun: it expects the picture at 640x480 in the top left corner, does
// not notice a program that ends, and does not wait for one to rest.
testing::AssertionResult wait_for(const std::string &display, const Screen &screen, Image *shot,
                                  int timeout_ms) {
    return look_for(display, {screen}, shot, timeout_ms, [] { return std::string(); });
}

testing::AssertionResult wait_for_one_of(GameRun &run, const std::vector<Screen> &screens,
                                         size_t *which, Image *shot, int timeout_ms) {
    size_t shown = 0;
    testing::AssertionResult seen = look_for(
        run.x.display, screens, shot, timeout_ms,
        [&run] {
            return wait_exit(&run.game, 0)
                       ? "the game ended with status " + std::to_string(run.game.status)
                       : std::string();
        },
        &shown, run.left, run.top, run.scale);
    // Written on failure too, where it is 0, so the index means something only when the result is
    // a success.
    if (which) *which = shown;
    if (!seen) return seen;
    // A screen is drawn before the game waits for its key, and a key sent in between can be
    // flushed: wait for the game to rest. Under a heavy load that took over 2 s. Briefly for a
    // screen that takes no key (the match, the results), which may never rest in such a wait.
    int resting_ms = screens[shown].takes_a_key ? run.rest_within_ms : 2000;
    // Running out of time here is not a failure: the screen was seen, and the result says so.
    for (int64_t until = now_ms() + resting_ms; !resting(run.game) && now_ms() < until;)
        pause_ms(10);
    return seen;
}

testing::AssertionResult wait_for(GameRun &run, const Screen &screen, Image *shot, int timeout_ms) {
    return wait_for_one_of(run, {screen}, nullptr, shot, timeout_ms);
}

// The next screen must look different from the one on show; otherwise the old picture would
// satisfy the wait before the key had any effect. A key that cannot be sent marks the test as
// failed but does not skip the wait.
testing::AssertionResult press_for(GameRun &run, const std::string &key, const Screen &next,
                                   Image *shot, int timeout_ms) {
    press(run, key);
    testing::AssertionResult seen = wait_for(run, next, shot, timeout_ms);
    if (!seen) seen << " after the key " << key;
    return seen;
}

// What xprop prints of a property, until the text holds wanted or the deadline passes.
static testing::AssertionResult wait_for_property(const std::string &display,
                                                  const std::vector<std::string> &xprop,
                                                  const std::string &wanted,
                                                  const std::string &what) {
    // Kept from one round to the next, so the failure message can show the last answer.
    std::string said;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(100)) {
        std::vector<std::string> command = {"xprop"};
        command.insert(command.end(), xprop.begin(), xprop.end());
        run_command(command, display, 5000, &said);
        if (said.find(wanted) != std::string::npos) return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << what << " within " << SCREEN_DEADLINE_MS / 1000 << " s; xprop said: " << said;
}

// Builds a configuration for Xorg's dummy driver, which needs no graphics card. The wide sync
// ranges keep the monitor section from ruling out unusual modes, and AutoAddDevices off keeps the
// machine's own keyboards and mice out of the test.
std::string dummy_xorg_config(int video_ram, const std::vector<std::string> &modelines,
                              const std::string &virtual_size) {
    std::string lines, modes;
    for (const std::string &modeline : modelines) {
        lines += "    Modeline " + modeline + "\n";
        // Each modeline must begin with its name in double quotes. The search starts at 1 to pass
        // the opening quote: for "640x480" the closing one is at 8, and the first 9 characters,
        // quotes included, go into the Modes line.
        modes += " " + modeline.substr(0, modeline.find('"', 1) + 1);
    }
    return "Section \"ServerFlags\"\n"
           "    Option \"AutoAddDevices\" \"false\"\n"
           "EndSection\n"
           "Section \"Device\"\n"
           "    Identifier \"card\"\n"
           "    Driver \"dummy\"\n"
           "    VideoRam " +
           std::to_string(video_ram) +
           "\n"
           "EndSection\n"
           "Section \"Monitor\"\n"
           "    Identifier \"monitor\"\n"
           "    HorizSync 5.0-1000.0\n"
           "    VertRefresh 5.0-200.0\n" +
           lines +
           "EndSection\n"
           "Section \"Screen\"\n"
           "    Identifier \"screen\"\n"
           "    Device \"card\"\n"
           "    Monitor \"monitor\"\n"
           "    DefaultDepth 24\n"
           "    SubSection \"Display\"\n"
           "        Depth 24\n"
           "        Modes" +
           modes +
           "\n"
           "        Virtual " +
           virtual_size +
           "\n"
           "    EndSubSection\n"
           "EndSection\n";
}

// A failed assertion returns from this function alone, so callers have to wrap it in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void start_dummy_xorg(XServer *x, const std::string &config) {
    std::string path = test_folder() + "/xorg.conf";
    make_folders(test_folder());
    ASSERT_TRUE(write_file(path, config));
    std::string why;
    ASSERT_TRUE(start_xorg_server(x, &why, path, test_folder() + "/Xorg.log")) << why;
}

testing::AssertionResult start_window_manager(Process *wm, const std::string &display,
                                              const std::vector<std::string> &env) {
    // openbox runs its start-up command once it runs, not when it names itself.
    std::string folder = fresh_folder("openbox"), running = folder + "/running";
    // The file that touch makes is the sign of readiness. It has to lie in a freshly emptied
    // folder, or one from an earlier start would end the wait at once.
    if (!run_program(wm, {"openbox", "--startup", "touch '" + running + "'"}, folder, display, env))
        return testing::AssertionFailure() << "cannot start openbox";
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(100)) {
        if (file_exists(running)) return testing::AssertionSuccess();
        if (wait_exit(wm, 0))
            return testing::AssertionFailure() << "openbox ended with status " << wm->status << ": "
                                               << read_file(wm->stderr_path);
    }
    return testing::AssertionFailure()
           << "openbox not running within " << SCREEN_DEADLINE_MS / 1000 << " s";
}

// A window manager sets WM_STATE on a window it has taken over, and xprop prints "Normal" for one
// that is neither iconified nor withdrawn.
testing::AssertionResult wait_until_managed(const std::string &display, unsigned long window) {
    return wait_for_property(display, {"-id", std::to_string(window), "WM_STATE"}, "Normal",
                             "the window manager did not take the window in");
}

void start_at_menu(GameRun &run, const std::string &program) {
    std::string why;
    ASSERT_TRUE(start_game_run(run, program, game_folder("run"), &why)) << why;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
}

// EXPECT and not ASSERT: the test is marked as failed, yet the caller goes on, and its next wait
// tells what the game was showing.
void press(const GameRun &run, const std::string &key) {
    EXPECT_TRUE(send_key(run.x.display, run.window, key)) << "the key " << key << " was not sent";
}

void hold(const GameRun &run, const std::string &key, int held_ms, int settle_ms) {
    EXPECT_TRUE(key_down(run.x.display, run.window, key)) << "the key " << key << " was not sent";
    pause_ms(held_ms);
    EXPECT_TRUE(key_up(run.x.display, run.window, key)) << "the key " << key << " was not let go";
    pause_ms(settle_ms);
}

double well_brightness(const Image &image, int well_x) {
    return mean_brightness(image, well_x, WELL_Y, 192, 384);
}

constexpr int CURSOR_OVERHANG = 6; // pixels the cursor picture reaches beyond its two cells

std::ostream &operator<<(std::ostream &out, const Cursor &cursor) {
    return out << "(" << cursor.col << ", " << cursor.row << ") at " << cursor.agreement;
}

// Tries every place the cursor can have: 2 pictures, 5 columns (it is two cells wide in a well of
// six), 12 rows and 32 scroll offsets, 3840 in all, and returns the one with the largest share of
// matching pixels. The caller decides what share is enough; expect_cursors() asks for more than
// 0.9.
Cursor find_cursor(const Image &shot, int well_x) {
    // The reference tool is slow under load: each picture is drawn once for the whole program.
    static Image frames[2];
    // Runs once per process, and its outcome stays: after a failed drawing each call returns the
    // default Cursor.
    static bool drawn =
        reference_picture(CURSOR_A_BMP, &frames[0]) && reference_picture(CURSOR_B_BMP, &frames[1]);
    Cursor best;
    if (!drawn) return best;
    // Only the picture's pixels that fall inside the well count.
    for (const Image &frame : frames)
        for (int col = 0; col <= 4; col++)
            for (int row = 0; row <= 11; row++)
                for (int scroll = 0; scroll < 32; scroll++) {
                    int left = well_x + 32 * col - CURSOR_OVERHANG;
                    // The stack creeps upwards by less than a cell between rows, so the scroll is
                    // taken off: row 3 at scroll 10 puts the picture's top at WELL_Y + 96 - 10 - 6
                    // = WELL_Y + 80.
                    int top = WELL_Y + 32 * row - scroll - CURSOR_OVERHANG;
                    int counted = 0, agreed = 0;
                    for (int y = 0; y < frame.height; y++)
                        for (int x = 0; x < frame.width; x++) {
                            int sx = left + x, sy = top + y;
                            if (sx < well_x || sx >= well_x + 192 || sy < WELL_Y ||
                                sy >= WELL_Y + 384)
                                continue;
                            Rgb want = pixel(frame, x, y);
                            // Magenta is the library's mask colour, which is not drawn: whatever
                            // lies behind the cursor shows there and must not count.
                            if (near(want, {255, 0, 255}, 8)) continue;
                            counted++;
                            agreed += near(pixel(shot, sx, sy), want, 12);
                        }
                    // A place where no pixel of the picture falls inside the well scores 0 instead
                    // of dividing by zero.
                    double agreement = counted ? double(agreed) / counted : 0;
                    if (agreement > best.agreement) best = {col, row, agreement};
                }
    return best;
}

// Each entry of wells is the well's left edge, then the wanted column and row. All the cursors
// have to be in place in the same screenshot; one that is right in one look and another in the
// next do not add up to a pass.
void expect_cursors(const GameRun &run, const std::string &name,
                    const std::vector<std::pair<int, std::pair<int, int>>> &wells) {
    // The first look as well as the last: a well's stack rises a row in about 22 s, and moves
    // its cursor a row up with it.
    std::string first, seen;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;; pause_ms(200)) {
        Image shot;
        ASSERT_TRUE(screenshot(run.x.display, name, &shot));
        bool all_there = true;
        // On the first round seen is still empty, so first is filled on the second round, with the
        // text of the first look. If the deadline falls in the first round, the message uses seen
        // instead.
        if (first.empty()) first = seen;
        seen.clear();
        for (const auto &[well_x, place] : wells) {
            Cursor found = find_cursor(shot, well_x);
            all_there = all_there && found.agreement > 0.9 && found.col == place.first &&
                        found.row == place.second;
            std::ostringstream where;
            where << " well at " << well_x << ": " << found << ", not (" << place.first << ", "
                  << place.second << ");";
            seen += where.str();
        }
        if (all_there) return;
        ASSERT_LT(now_ms(), until)
            << name << ", cursors not in place within " << SCREEN_DEADLINE_MS / 1000
            << " s; first seen:" << (first.empty() ? seen : first) << " last seen:" << seen;
    }
}

// Tells the end of the match by the left well going dark, trying to leave up to four times with
// three seconds of looking after each. False means that no match was seen, the game ended, or the
// well stayed lit. The results are still on show when it returns true.
bool leave_match(GameRun &run, Image *results, int64_t *lit_until,
                 const std::function<void()> &leave) {
    Image shot;
    if (!wait_for(run, MATCH_SCREEN, &shot)) return false;
    // The brightness of this match's own well is the measure, since it depends on the blocks that
    // happen to be in it.
    double live = well_brightness(shot, LEFT_WELL_X);
    int64_t lit = now_ms();
    for (int attempt = 0; attempt < 4; attempt++) {
        if (leave)
            leave();
        else
            hold(run, "Escape", 300, 0);
        // The results darken the wells at once; a game that missed the hold leaves them lit.
        for (int64_t until = now_ms() + 3000; now_ms() < until; pause_ms(200)) {
            if (wait_exit(&run.game, 0)) return false;
            // Taken before the screenshot, so if the well proves still lit, *lit_until is not
            // later than the moment it was seen so. Callers can time the results from it.
            int64_t shot_from = now_ms();
            if (!screenshot(run.x.display, "leaving the match", &shot)) continue;
            // Held against the well as wait_for saw it: in the game's picture, shrunk back.
            if (run.left || run.top || run.scale > 1)
                shot = shrink_picture(shot, run.scale, run.left, run.top, false).picture;
            // With a live brightness of 100, the well counts as dark below 45.
            if (well_brightness(shot, LEFT_WELL_X) < 0.45 * live) {
                if (lit_until) *lit_until = lit;
                if (results) *results = shot;
                return true;
            }
            lit = shot_from;
        }
    }
    return false;
}

// Works when every player's score gets into the table, since it waits for an offer to each. With
// two players, the first Return must bring up "Player 2" and the second the table.
void take_offered_names(GameRun &run, int players) {
    ASSERT_TRUE(wait_for(run, offered_name_screen(1)));
    for (int player = 1; player <= players; player++)
        ASSERT_TRUE(press_for(run, "Return",
                              player < players ? offered_name_screen(player + 1) : TABLE_SCREEN));
}

// Waits for the entry to show each change before sending the next key, so a lost key is reported
// at the letter where it happened.
void type_name(GameRun &run, const std::string &offered, const std::string &name) {
    ASSERT_TRUE(wait_for(run, name_entry_screen(offered)));
    // Counts down to 0 without the unsigned index wrapping: "Player 1" has 8 letters, so the
    // lengths waited for are 7 down to 0.
    for (size_t left = offered.size(); left-- > 0;)
        ASSERT_TRUE(press_for(run, "BackSpace", name_entry_screen(offered.substr(0, left))));
    // Each character is sent as the name of its own key, which holds for letters and digits; a
    // space, for one, has the key name "space".
    for (size_t typed = 1; typed <= name.size(); typed++)
        ASSERT_TRUE(
            press_for(run, name.substr(typed - 1, 1), name_entry_screen(name.substr(0, typed))));
}

// Ten rows of a name line and a score line, the 20 lines that read_saved_table() requires.
std::string default_scores() {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "Quorvandel\n0\n";
    return text;
}

void read_saved_table(const std::string &folder, std::vector<TableRow> *rows) {
    std::string text = read_file(folder + "/scores");
    std::vector<std::string> lines = lines_of(text);
    // Exactly 20 lines make the pairing below stay in range and give ten rows, so a caller that
    // stops on a fatal failure may use rows 0 to 9 without checking.
    ASSERT_EQ(lines.size(), 20u) << text;
    rows->clear();
    for (size_t i = 0; i < lines.size(); i += 2)
        rows->push_back({lines[i], lines[i + 1]});
}

// Compares as many rows as there are names, from the top; lower rows are not looked at. The
// message counts rows from 1.
void expect_top_names(const std::string &folder, const std::vector<std::string> &names) {
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(folder, &rows));
    for (size_t i = 0; i < names.size() && i < rows.size(); i++)
        EXPECT_EQ(rows[i].name, names[i]) << "row " << i + 1;
}

// Turns each block of scale x scale pixels back into one, taking its top left pixel. Blocks with
// more than one colour are counted in mixed_blocks, which stays 0 for a picture enlarged by plain
// repetition. The shot should cover the whole enlarged picture.
ScaledPicture shrink_picture(const Image &shot, int scale, int left, int top, bool count_outside) {
    ScaledPicture s;
    s.picture.width = 640;
    s.picture.height = 480;
    s.picture.rgb.resize(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // At scale 2 with the picture at (320, 60), pixel (10, 5) comes from (340, 70).
            Rgb corner = pixel(shot, left + x * scale, top + y * scale);
            bool one_colour = true;
            for (int dy = 0; dy < scale && one_colour; dy++)
                for (int dx = 0; dx < scale && one_colour; dx++)
                    one_colour =
                        near(pixel(shot, left + x * scale + dx, top + y * scale + dy), corner, 0);
            if (!one_colour) s.mixed_blocks++;
            // Three bytes per pixel, row after row: pixel (1, 1) starts at byte 641 * 3 = 1923.
            uint8_t *to = &s.picture.rgb[(y * 640 + x) * 3];
            to[0] = uint8_t(corner.r);
            to[1] = uint8_t(corner.g);
            to[2] = uint8_t(corner.b);
        }
    // This goes over the whole shot a second time, so callers that look repeatedly, such as
    // look_for(), leave it out. Anything but pure black outside the picture counts as lit.
    if (count_outside)
        for (int y = 0; y < shot.height; y++)
            for (int x = 0; x < shot.width; x++) {
                bool inside =
                    x >= left && x < left + 640 * scale && y >= top && y < top + 480 * scale;
                if (!inside && !near(pixel(shot, x, y), {0, 0, 0}, 0)) s.lit_outside++;
            }
    return s;
}

// Expects the table to be on show or about to be, and leaves through the menu and the closing
// title. The thread stacks are collected when the assertion fails, while the stuck process is
// still there to be read.
void leave_and_expect_status_0(GameRun &run) {
    ASSERT_TRUE(wait_for(run, TABLE_SCREEN));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000
        << " s after the closing title; its threads:\n"
        << thread_stacks(run.game.pid);
    EXPECT_EQ(run.game.status, 0);
}

// Status 0 shows that the game handled the signal and ended in its own way; a process killed by
// the signal would not exit with 0.
void end_by_sigterm(GameRun &run) {
    kill(run.game.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
}

// An empty display stands for a game started without an X server, where no message box can appear,
// so the wait for the exit comes at once.
void expect_message_then_status_1(const std::string &display, Process *game) {
    if (!display.empty()) {
        // The library's message box waits for its button; Return presses it.
        EXPECT_TRUE(wait_for(display, MESSAGE_BOX_SCREEN));
        // The box has to be closed before the exit can be awaited, as the game waits for it. If
        // none is found, the failure is already recorded above and the exit status is still
        // checked.
        unsigned long box = find_window(display, MESSAGE_BOX_SCREEN.window_class, 0);
        if (box) send_key(display, box, "Return");
    }
    ASSERT_TRUE(wait_exit(game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the message; its threads:\n"
        << thread_stacks(game->pid);
    EXPECT_EQ(game->status, 1);
}

void expect_message_then_status_1(GameRun &run) {
    expect_message_then_status_1(run.x.display, &run.game);
}

// Starts from the title and ends with the dialog open for player 1, so the table in the game's
// folder must have room for the score of a match that was just begun.
void reach_name_entry(GameRun &run) {
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    // Three seconds of results, then the dialog.
    ASSERT_TRUE(wait_for(run, offered_name_screen(1)));
}

Area lit_area(const Image &shot) {
    LitBounds lit = lit_bounds(shot);
    return {lit.left, lit.top, lit.width, lit.height};
}

// The right and bottom edges are not part of the area, which has to lie within the shot. Any pixel
// that is not pure black counts.
long lit_pixels(const Image &shot, const Area &area) {
    long lit = 0;
    for (int y = area.y; y < area.y + area.height; y++)
        for (int x = area.x; x < area.x + area.width; x++)
            if (!near(pixel(shot, x, y), {0, 0, 0}, 0)) lit++;
    return lit;
}

// Touching edges count as inside, so an area is inside itself.
bool area_inside(const Area &inner, const Area &outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Waits until the screen has the given size and what is lit on it is a centred 4:3 picture.
// *taken, set on success alone, is the time in milliseconds from the call to the matching shot.
testing::AssertionResult wait_for_centred_picture(const std::string &display, int width, int height,
                                                  const std::string &name, Image *shot,
                                                  int64_t *taken) {
    int64_t start = now_ms();
    Area lit = {0, 0, 0, 0};
    for (int64_t until = start + SCREEN_DEADLINE_MS; now_ms() < until; pause_ms(20)) {
        // While the screen's mode is changing, a grab may fail or still have the old size; such a
        // shot is passed over.
        if (!grab_screen(display, shot) || shot->width != width || shot->height != height) continue;
        // The picture was there by the time the shot was had; what follows only reads it.
        int64_t grabbed = now_ms();
        // The shape test allows four missing rows: 1280x956 gives 3840 - 3824 = 16 and passes,
        // 1280x955 gives 19 or more and does not.
        lit = lit_area(*shot);
        // The match's background reaches the picture's edges, but for a row or two of near black.
        bool four_by_three = std::abs(lit.width * 3 - lit.height * 4) <= 4 * 4;
        // Compares the margins on opposite sides: 1280 lit columns from x = 320 on a 1920 screen
        // leave 320 on the right, a difference of 0. Up to 4 pixels are let through, for dark edge
        // rows and odd sizes.
        bool centred = std::abs(lit.x - (width - lit.x - lit.width)) <= 4 &&
                       std::abs(lit.y - (height - lit.y - lit.height)) <= 4;
        // The width is checked because an area of zero size would pass the 4:3 test.
        if (lit.width > 0 && four_by_three && centred) {
            *taken = grabbed - start;
            save_png(test_folder() + "/" + name + ".png", *shot);
            return testing::AssertionSuccess();
        }
    }
    // On a timeout the last shot is kept for the reader of the failure, provided that one was had
    // at all.
    if (shot->width > 0) save_png(test_folder() + "/" + name + ".png", *shot);
    return testing::AssertionFailure()
           << "the " << width << "x" << height << " screen (the last shot " << shot->width << "x"
           << shot->height << ") shows the picture at " << lit.width << "x" << lit.height << "+"
           << lit.x << "+" << lit.y;
}
