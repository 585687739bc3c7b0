// Broken files, whole program: a cut-short or damaged blocks.dat is refused with a message, or
// fails only inside the library's own loader, never in the game's code; and no "scores" file,
// however mangled, stops the game or survives the next save as anything but a valid table.
#include <iostream>
#include <random>

#include "harness.h"

namespace {

struct BadFiles : E2e {};

std::string game_program() {
    return build_dir() + "/stackswap";
}

// What became of one run of the game on a broken datafile.
enum Outcome {
    REFUSED,       // message box, status 1, blocks.dat named on standard error
    PLAYED,        // the library took the file and the game ran, and ended with status 0
    LIBRARY_CRASH, // a crash inside the library's datafile loader (gdb says so)
    FAULT,         // anything else: a crash in our code, a hang, another status
};
struct RunResult {
    Outcome outcome;
    std::string detail; // for a fault or a library crash: what happened
};

// Starts the game on the datafile in folder and walks whatever it shows: a message box is
// dismissed; a game that starts is played through one two-player match and left.
RunResult run_on_datafile(const XServer &x, const std::string &folder) {
    GameRun run;
    run.folder = folder;
    run.x = x;
    if (!run_program(&run.game, game_program(), folder, x.display)) return {FAULT, "no start"};
    unsigned long box = 0;
    for (int64_t until = now_ms() + 15000; now_ms() < until && !box && !run.window; pause_ms(100)) {
        if (wait_exit(&run.game, 0)) break;
        box = find_window(x.display, "xmessage", 0);
        unsigned long window = find_window(x.display, "allegro", 0);
        if (!box && window && shown_window(x.display, window)) run.window = window;
    }
    if (box) {
        send_key(x.display, box, "Return");
    } else if (run.window) {
        pause_ms(1000);
        press(run, "space");
        press(run, "2", 1500);
        hold(run, "Escape", 150, 4000);
        press(run, "Return", 600);
        press(run, "Return", 600);
        press(run, "space");
        press(run, "Escape");
        press(run, "space", 100);
        // Keys steer a game whose screens may have come out differently; the close button ends
        // any of them.
        if (!wait_exit(&run.game, 5000)) send_close(x.display, run.window);
    }
    if (!wait_exit(&run.game, 10000)) {
        kill_program(&run.game);
        return {FAULT, "still running"};
    }
    std::string said = read_file(run.game.stderr_path);
    if (run.game.status == 1 && box && said.find("blocks.dat") != std::string::npos)
        return {REFUSED, ""};
    if (run.game.status == 0 && run.window) return {PLAYED, ""};
    if (run.game.status > 128) {
        std::string backtrace = crash_backtrace(game_program(), folder, x.display);
        if (crashed_in_datafile_loader(backtrace)) return {LIBRARY_CRASH, backtrace};
        return {FAULT, "status " + std::to_string(run.game.status) + "\n" + backtrace};
    }
    return {FAULT, "status " + std::to_string(run.game.status) + "; standard error: " + said};
}

// A valid table file: exactly 20 lines, each ended by "\n", at most 19 characters, no NUL.
::testing::AssertionResult is_valid_table(const std::string &text) {
    int lines = 0;
    size_t length = 0;
    for (char c : text) {
        if (c == '\n') {
            lines++;
            length = 0;
        } else if (c == '\0') {
            return ::testing::AssertionFailure() << "a NUL byte in line " << lines + 1;
        } else if (++length > 19) {
            return ::testing::AssertionFailure() << "line " << lines + 1 << " is too long";
        }
    }
    if (lines != 20 || text.empty() || text.back() != '\n')
        return ::testing::AssertionFailure() << lines << " lines";
    return ::testing::AssertionSuccess();
}

} // namespace

// The library's loader crashes on most cut-short files and takes some without a word (see the
// README); what is ours to check is that the game itself never crashes, hangs or ends otherwise.
TEST_F(BadFiles, CutShortDatafileIsAlwaysRefused) {
    std::string whole = read_file(build_dir() + "/blocks.dat");
    ASSERT_GT(whole.size(), 1000u);
    // The magic numbers and counts at the start, then lengths spread over the file, then its end.
    std::vector<size_t> lengths = {0, 4, 8, 11, 12, 500};
    for (int i = 1; i < 8; i++)
        lengths.push_back(whole.size() * i / 8);
    lengths.push_back(whole.size() - 1);

    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    for (size_t length : lengths) {
        SCOPED_TRACE("blocks.dat cut to " + std::to_string(length) + " bytes");
        std::string folder = game_folder("cut-" + std::to_string(length), false);
        ASSERT_TRUE(write_file(folder + "/blocks.dat", whole.substr(0, length)));
        RunResult run = run_on_datafile(x, folder);
        // The game checks the file's end before the library's loader, which would crash on
        // most of these or take the last one.
        EXPECT_EQ(run.outcome, REFUSED) << run.detail;
    }
}

TEST_F(BadFiles, DamagedDatafileNeverCrashesOurCode) {
    std::string whole = read_file(build_dir() + "/blocks.dat");
    ASSERT_GT(whole.size(), 1000u);
    std::mt19937 random(8);
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    int outcomes[FAULT + 1] = {};
    for (int n = 0; n < 30; n++) {
        std::string damaged = whole;
        std::string where;
        for (int i = 0; i <= n % 4; i++) {
            // Half the damage falls in the first kilobyte, where sizes and counts are stored.
            size_t at = (n % 2 ? random() % 1024 : random()) % damaged.size();
            damaged[at] = char(random());
            where += " " + std::to_string(at);
        }
        SCOPED_TRACE("damaged at" + where);
        std::string folder = game_folder("damaged-" + std::to_string(n), false);
        ASSERT_TRUE(write_file(folder + "/blocks.dat", damaged));
        RunResult run = run_on_datafile(x, folder);
        outcomes[run.outcome]++;
        EXPECT_NE(run.outcome, FAULT) << run.detail;
        if (run.outcome == LIBRARY_CRASH)
            std::cout << "blocks.dat damaged at" << where << ": the library crashed:\n"
                      << run.detail << "\n";
    }
    std::cout << "refused " << outcomes[REFUSED] << ", played " << outcomes[PLAYED]
              << ", library crashes " << outcomes[LIBRARY_CRASH] << "\n";
    // Both ways must have been walked for the test to mean anything.
    EXPECT_GT(outcomes[REFUSED], 0);
    EXPECT_GT(outcomes[PLAYED], 0);
}

TEST_F(BadFiles, NoScoresFileStopsTheGameAndTheNextSaveIsAValidTable) {
    std::mt19937 random(6);
    std::string noise;
    for (int i = 0; i < 3000; i++)
        noise += char(random());
    std::string printable_noise;
    for (int i = 0; i < 3000; i++)
        printable_noise += char(' ' + random() % 95);
    const struct {
        const char *what;
        std::string content;
    } files[] = {
        {"random bytes", noise},
        {"random bytes with line ends",
         printable_noise + "\n" + noise.substr(0, 40) + "\r\n\n%s%n"},
        {"one very long line", std::string(200000, 'W') + "\n12\n"},
        {"long lines", std::string(30, 'x') + "\n" + std::string(25, '9') + "\n" +
                           std::string(19, 'n') + "\n-5\n"},
        {"binary zeros", std::string(4096, '\0')},
        {"no line ends", std::string(5000, 'q')},
        {"empty", ""},
    };
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    for (const auto &file : files) {
        SCOPED_TRACE(file.what);
        std::string folder = game_folder(file.what);
        ASSERT_TRUE(write_file(folder + "/scores", file.content));
        GameRun run;
        run.folder = folder;
        run.x = x;
        ASSERT_TRUE(run_program(&run.game, game_program(), folder, x.display));
        run.window = find_window(x.display, "allegro", 15000);
        ASSERT_NE(run.window, 0u);
        pause_ms(1500);
        press(run, "space");
        press(run, "1", 1500);
        hold(run, "Escape", 150, 4000);
        // A name dialog when the score qualifies, else the table: Return leaves either, and a
        // further key leaves the table or only redraws the menu.
        press(run, "Return", 1000);
        Image table;
        shoot(run, std::string(file.what) + " table", &table);
        press(run, "space");
        press(run, "Escape");
        press(run, "space", 100);
        bool ended = wait_exit(&run.game, 10000);
        if (!ended) kill_program(&run.game);
        ASSERT_TRUE(ended);
        EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
        EXPECT_TRUE(is_valid_table(read_file(folder + "/scores")));
    }
}
