// The game layer of the whole-program tests: folders named after the test, game runs, reference
// pictures and texts drawn from blocks.dat, the saved table, and crash backtraces.
#include "harness.h"

#include <algorithm>
#include <cstdlib>

std::string build_dir() { return STACKSWAP_BUILD_DIR; }
std::string output_dir() { return STACKSWAP_E2E_OUTPUT; }

std::string test_folder() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    std::replace(name.begin(), name.end(), '/', '_');
    return output_dir() + "/" + name;
}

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

bool screenshot(const std::string &display, const std::string &name, Image *image) {
    make_folders(test_folder());
    return save_screen(display, test_folder() + "/" + name + ".png", image);
}

std::string program_test_name(const testing::TestParamInfo<std::string> &info) {
    std::string name = info.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

static int reference_count = 0;

static bool run_reference(std::vector<std::string> argv, Image *image) {
    std::string out = test_folder() + "/reference-" + std::to_string(++reference_count) + ".bmp";
    make_folders(test_folder());
    argv.insert(argv.begin(), {STACKSWAP_REFERENCE, build_dir() + "/blocks.dat"});
    argv.push_back(out);
    return run_command(argv, "", 15000) == 0 && load_image(out, image);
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

bool start_game_run(GameRun *run, const std::string &program, const std::string &folder,
                    std::string *why, const std::vector<std::string> &env) {
    run->folder = folder;
    if (!start_x_server(&run->x, why)) return false;
    if (!run_program(&run->game, program, folder, run->x.display, env)) {
        *why = "cannot start " + program;
        return false;
    }
    run->window = find_window(run->x.display, GAME_CLASS, 20000);
    if (!run->window) {
        *why = "no game window within 20 s";
        return false;
    }
    for (int64_t until = now_ms() + 20000; now_ms() < until; pause_ms(200)) {
        Image image;
        if (wait_exit(&run->game, 0)) break;
        if (screenshot(run->x.display, "starting", &image) &&
            mean_brightness(image, 0, 0, 640, 480) > 1)
            return true;
    }
    *why = "the window stayed black for 20 s";
    return false;
}

bool wait_for_menu(const GameRun &run, int timeout_ms) {
    // The line of the library's 8-pixel font that starts unhighlighted.
    Image line;
    if (!reference_text(-1, 136, 382, "[ESC] Exit the Game", false, &line)) return false;
    for (int64_t until = now_ms() + timeout_ms; now_ms() < until; pause_ms(200)) {
        Image shot;
        if (shoot(run, "menu", &shot) && text_match(shot, line, WHITE, 0, 378, 640, 48).found > 0.8)
            return true;
    }
    return false;
}

void start_at_menu(GameRun *run, const std::string &program) {
    std::string why;
    ASSERT_TRUE(start_game_run(run, program, game_folder("run"), &why)) << why;
    press(*run, "space");
    ASSERT_TRUE(wait_for_menu(*run)) << "no menu after the title";
}

void press(const GameRun &run, const std::string &key, int settle_ms) {
    send_key(run.x.display, run.window, key);
    pause_ms(settle_ms);
}

void hold(const GameRun &run, const std::string &key, int held_ms, int settle_ms) {
    key_down(run.x.display, run.window, key);
    pause_ms(held_ms);
    key_up(run.x.display, run.window, key);
    pause_ms(settle_ms);
}

bool shoot(const GameRun &run, const std::string &name, Image *image) {
    return screenshot(run.x.display, name, image);
}

std::string default_scores() {
    std::string text;
    for (int i = 0; i < 10; i++)
        text += "Quorvandel\n0\n";
    return text;
}

void read_saved_table(const std::string &folder, std::vector<TableRow> *rows) {
    std::string text = read_file(folder + "/scores");
    std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 20u) << text;
    rows->clear();
    for (size_t i = 0; i < lines.size(); i += 2)
        rows->push_back({lines[i], lines[i + 1]});
}

double text_shown(const Image &shot, int font_entry, int centre_x, int y, bool middle,
                  const std::string &text, Rgb colour) {
    Image reference;
    if (!reference_text(font_entry, centre_x, y, text, middle, &reference)) return -1;
    int top = std::max(middle ? y - 24 : y - 4, 0);
    return text_match(shot, reference, colour, 0, top, 640, std::min(48, 480 - top)).found;
}

ScaledPicture shrink_picture(const Image &shot, int scale, int left, int top, bool count_outside) {
    ScaledPicture s;
    s.picture.width = 640;
    s.picture.height = 480;
    s.picture.rgb.resize(640 * 480 * 3);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            Rgb corner = pixel(shot, left + x * scale, top + y * scale);
            bool one_colour = true;
            for (int dy = 0; dy < scale && one_colour; dy++)
                for (int dx = 0; dx < scale && one_colour; dx++)
                    one_colour =
                        near(pixel(shot, left + x * scale + dx, top + y * scale + dy), corner, 0);
            if (!one_colour) s.mixed_blocks++;
            uint8_t *to = &s.picture.rgb[(y * 640 + x) * 3];
            to[0] = uint8_t(corner.r);
            to[1] = uint8_t(corner.g);
            to[2] = uint8_t(corner.b);
        }
    if (count_outside)
        for (int y = 0; y < shot.height; y++)
            for (int x = 0; x < shot.width; x++) {
                bool inside =
                    x >= left && x < left + 640 * scale && y >= top && y < top + 480 * scale;
                if (!inside && !near(pixel(shot, x, y), {0, 0, 0}, 0)) s.lit_outside++;
            }
    return s;
}

void leave_and_expect_status_0(GameRun *run) {
    press(*run, "space");  // table to menu
    press(*run, "Escape"); // menu to the closing title
    Image title;
    shoot(*run, "closing title", &title);
    press(*run, "space", 100);
    ASSERT_TRUE(wait_exit(&run->game, 10000)) << "still running 10 s after the closing title";
    EXPECT_EQ(run->game.status, 0);
}

void expect_message_then_status_1(GameRun *run) {
    unsigned long box = find_window(run->x.display, "xmessage", 15000);
    EXPECT_NE(box, 0u) << "no message box";
    if (box) send_key(run->x.display, box, "Return");
    ASSERT_TRUE(wait_exit(&run->game, 15000)) << "still running after the message";
    EXPECT_EQ(run->game.status, 1);
}

bool reach_name_entry(const GameRun &run) {
    Image offered;
    if (!reference_text(TEXT_FONT_ENTRY, 320, 250, "Player 1", false, &offered)) return false;
    press(run, "space");
    press(run, "1", 1500);
    // Under load the match can start after a short hold has ended; the dialog comes 3 s after it.
    for (int attempt = 0; attempt < 4; attempt++) {
        hold(run, "Escape", 300, 700);
        for (int64_t until = now_ms() + 5000; now_ms() < until; pause_ms(300)) {
            Image shot;
            if (shoot(run, "name entry", &shot) &&
                text_match(shot, offered, NAME_GREEN, 0, 246, 640, 48).found > 0.8)
                return true;
        }
    }
    return false;
}
