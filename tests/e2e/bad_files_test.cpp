// Broken files, whole program: every cut-short or damaged blocks.dat is refused with the message
// and status 1 before the library's loader sees it, with "scores" untouched; and no "scores" file,
// however mangled, stops the game or survives the next save as anything but a valid table.
#include <algorithm>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "harness.h"
#include "support/saved_table.h"

namespace {

struct BadFiles : E2e {};

std::string game_program() { return build_dir() + "/stackswap"; }

// The damaged copy in the game's folder, named in place of the build's.
const char NAMED_DATAFILE[] = "STACKSWAP_BLOCKS_DAT=blocks.dat";
const char REFUSAL[] = "StackSwap cannot use blocks.dat: the file is cut short or damaged.";
// Not a table the game would write: it must come back byte for byte.
const std::string OLD_SCORES = "Ann\n120\nBo\r\nnot a number\n";

struct BadDatafile {
    std::string kind; // "bit", "bytes", "zeroed run", "appended", "cut"
    std::string what; // where the damage is, to find the case again
    std::string content;
};

// What became of one start of the game on a bad datafile.
enum Outcome { REFUSED, CRASHED, PLAYED, OTHER };
const char *const OUTCOME_NAMES[] = {"refused", "crashed", "played", "other"};

// Starts the game on each file, several side by side on one X server (a refused start mostly
// waits on its message box), and dismisses every message box that shows, again on every look
// since a box that has only just appeared may miss the key. A game still running after
// PATIENCE_MS took the file and is ended; the patience is generous because these tests run beside
// the other whole-program tests, and a refused start under that load took up to 24 s.
std::vector<Outcome> start_on_each(const std::vector<BadDatafile> &files, const std::string &tag,
                                   std::vector<std::string> *details,
                                   std::vector<int64_t> *durations_ms) {
    XServer x;
    std::string why;
    std::vector<Outcome> outcomes(files.size(), OTHER);
    details->assign(files.size(), "");
    durations_ms->assign(files.size(), 0);
    if (!start_x_server(&x, &why)) {
        ADD_FAILURE() << why;
        return outcomes;
    }
    constexpr size_t SIDE_BY_SIDE = 4;
    constexpr int64_t PATIENCE_MS = 60000;
    struct Running {
        size_t index;
        Process game;
        std::string folder;
        int64_t started;
    };
    std::vector<Running> running;
    size_t next = 0;
    while (next < files.size() || !running.empty()) {
        while (next < files.size() && running.size() < SIDE_BY_SIDE) {
            Running run{next, {}, game_folder(tag + "-" + std::to_string(next), false), now_ms()};
            bool laid = write_file(run.folder + "/blocks.dat", files[next].content) &&
                        write_file(run.folder + "/scores", OLD_SCORES);
            if (laid &&
                run_program(&run.game, game_program(), run.folder, x.display, {NAMED_DATAFILE})) {
                running.push_back(run);
            } else {
                (*details)[next] = "could not start";
            }
            next++;
        }
        for (unsigned long box : windows_of_class(x.display, "xmessage"))
            send_key(x.display, box, "Return");
        for (auto run = running.begin(); run != running.end();) {
            bool ended = wait_exit(&run->game, 0);
            if (!ended && now_ms() - run->started < PATIENCE_MS) {
                ++run;
                continue;
            }
            Outcome &outcome = outcomes[run->index];
            (*durations_ms)[run->index] = now_ms() - run->started;
            std::string said = ended ? read_file(run->game.stderr_path) : "";
            if (!ended) {
                kill_program(&run->game);
                outcome = PLAYED;
            } else if (run->game.status == 1 && said.find(REFUSAL) != std::string::npos) {
                outcome = REFUSED;
            } else if (run->game.status > 128) {
                outcome = CRASHED;
            }
            if (outcome != REFUSED)
                (*details)[run->index] =
                    "status " + std::to_string(run->game.status) + "; standard error: " + said;
            else if (read_file(run->folder + "/scores") != OLD_SCORES)
                (*details)[run->index] = "refused, but \"scores\" changed";
            run = running.erase(run);
        }
        pause_ms(100);
    }
    stop_x_server(&x);
    return outcomes;
}

// Checks that every file was refused and "scores" left alone, and prints the count of each
// outcome per kind of damage.
void expect_all_refused(const std::vector<BadDatafile> &files, const std::string &tag) {
    int64_t began = now_ms();
    std::vector<std::string> details;
    std::vector<int64_t> durations;
    std::vector<Outcome> outcomes = start_on_each(files, tag, &details, &durations);
    std::map<std::string, std::map<Outcome, int>> counts;
    for (size_t i = 0; i < files.size(); i++) {
        counts[files[i].kind][outcomes[i]]++;
        EXPECT_TRUE(outcomes[i] == REFUSED && details[i].empty())
            << files[i].kind << " " << files[i].what << ": " << OUTCOME_NAMES[outcomes[i]] << "; "
            << details[i];
    }
    for (const auto &kind : counts) {
        std::cout << kind.first << ":";
        for (const auto &outcome : kind.second)
            std::cout << " " << OUTCOME_NAMES[outcome.first] << " " << outcome.second;
        std::cout << "\n";
    }
    std::sort(durations.begin(), durations.end());
    std::cout << files.size() << " starts in " << (now_ms() - began) / 1000.0
              << " s; one start to its end: median " << durations[durations.size() / 2]
              << " ms, longest " << durations.back() << " ms\n";
}

// A fixed-seed set of damages of each kind. Positions fall anywhere, in the first kilobyte
// (magic numbers, counts and sizes) or in the last (the seal), a third each.
std::vector<BadDatafile> damaged_copies(const std::string &whole, int per_kind) {
    std::mt19937 random(13);
    auto position = [&](int n) -> size_t {
        size_t span = std::min<size_t>(1024, whole.size());
        if (n % 3 == 1) return random() % span;
        if (n % 3 == 2) return whole.size() - 1 - random() % span;
        return random() % whole.size();
    };
    std::vector<BadDatafile> files;
    for (int n = 0; n < per_kind; n++) {
        size_t at = position(n);
        int bit = random() % 8;
        BadDatafile flip{"bit", "at " + std::to_string(at) + " bit " + std::to_string(bit), whole};
        flip.content[at] = char(flip.content[at] ^ (1 << bit));
        files.push_back(flip);

        BadDatafile bytes{"bytes", "at", whole};
        for (int i = 0, count = 2 + random() % 7; i < count; i++) {
            size_t where = position(n);
            // Never the byte that was there: each change is a change.
            bytes.content[where] = char(bytes.content[where] ^ (1 + random() % 255));
            bytes.what += " " + std::to_string(where);
        }
        files.push_back(bytes);

        // A run of zeros only damages where the file is not zero already.
        size_t from = position(n), length = 1 + random() % 256;
        length = std::min(length, whole.size() - from);
        BadDatafile zeroed{"zeroed run", std::to_string(length) + " from " + std::to_string(from),
                           whole};
        std::fill_n(zeroed.content.begin() + from, length, '\0');
        if (zeroed.content == whole) zeroed.content[from] = 1;
        files.push_back(zeroed);

        BadDatafile appended{"appended", "", whole};
        for (int i = 0, count = 1 + random() % 64; i < count; i++)
            appended.content += char(random());
        appended.what = std::to_string(appended.content.size() - whole.size()) + " bytes";
        files.push_back(appended);
    }
    return files;
}

// A valid table file, as the game always writes one.
::testing::AssertionResult is_valid_table(const std::string &text) {
    std::string fault = saved_table_fault(text);
    if (fault.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << fault;
}

} // namespace

TEST_F(BadFiles, CutShortDatafileIsAlwaysRefused) {
    std::string whole = read_file(build_dir() + "/blocks.dat");
    ASSERT_GT(whole.size(), 1000u);
    // The magic numbers and counts at the start, then lengths spread over the file, then its end.
    std::vector<size_t> lengths = {0, 4, 8, 11, 12, 500};
    for (int i = 1; i < 8; i++)
        lengths.push_back(whole.size() * i / 8);
    for (size_t short_by : {17, 16, 1})
        lengths.push_back(whole.size() - short_by);
    std::vector<BadDatafile> files;
    for (size_t length : lengths)
        files.push_back({"cut", "to " + std::to_string(length), whole.substr(0, length)});
    expect_all_refused(files, "cut");
}

// The library's loader crashes on most of these or starts a game with damaged data; the seal
// must refuse every one before it is reached. One test per kind of damage, 100 copies each.
struct DamagedDatafile : BadFiles, testing::WithParamInterface<const char *> {};

TEST_P(DamagedDatafile, IsAlwaysRefused) {
    std::string whole = read_file(build_dir() + "/blocks.dat");
    ASSERT_GT(whole.size(), 2048u);
    std::vector<BadDatafile> files;
    for (const BadDatafile &file : damaged_copies(whole, 100))
        if (file.kind == GetParam()) files.push_back(file);
    ASSERT_EQ(files.size(), 100u);
    std::string tag = GetParam();
    std::replace(tag.begin(), tag.end(), ' ', '-');
    expect_all_refused(files, tag);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedDatafile,
                         testing::Values("bit", "bytes", "zeroed run", "appended"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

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
        run.window = find_window(x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
        ASSERT_NE(run.window, 0u);
        ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
        ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
        ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
        ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
        // A name entry when the score qualifies, else straight to the table.
        size_t which = 0;
        ASSERT_TRUE(wait_for_one_of(run, {offered_name_screen(1), TABLE_SCREEN}, &which));
        if (which == 0) press(run, "Return");
        ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
        EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
        EXPECT_TRUE(is_valid_table(read_file(folder + "/scores")));
    }
}
