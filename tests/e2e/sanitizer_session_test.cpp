// A whole session in the build with AddressSanitizer and UndefinedBehaviorSanitizer, with no error
// and no leak of our own. It reads the screen against the game's clock in the slowest build there
// is, so it runs alone.
#include "harness.h"

namespace {

struct SanitizerSession : E2e {};

// Reads the colours of rows 6 to 11 of the left well from a screenshot of the solid program
// (each block's body colour, coarsely, from a point near its corner) and finds a swap of two
// neighbours that makes a line of three. scroll is how far the stack has risen into its row.
bool find_line_swap(const Image &shot, int scroll, int *row, int *col) {
    int grid[12][6] = {};
    for (int r = 6; r < 12; r++)
        for (int c = 0; c < 6; c++) {
            Rgb p = pixel(shot, 64 + 32 * c + 8, 48 + 32 * r - scroll + 8);
            grid[r][c] = (p.r >> 5) << 6 | (p.g >> 5) << 3 | (p.b >> 5);
        }
    auto colour = [&](int r, int c) {
        return r >= 6 && r < 12 && c >= 0 && c < 6 ? grid[r][c] : -1;
    };
    for (int r = 6; r < 12; r++)
        for (int c = 0; c < 5; c++) {
            std::swap(grid[r][c], grid[r][c + 1]);
            bool line = false;
            for (int side = c; side <= c + 1; side++) {
                int k = grid[r][side];
                int across = 1, down = 1;
                for (int i = side - 1; colour(r, i) == k; i--)
                    across++;
                for (int i = side + 1; colour(r, i) == k; i++)
                    across++;
                for (int j = r - 1; colour(j, side) == k; j--)
                    down++;
                for (int j = r + 1; colour(j, side) == k; j++)
                    down++;
                line = line || across >= 3 || down >= 3;
            }
            std::swap(grid[r][c], grid[r][c + 1]);
            if (line) {
                *row = r;
                *col = c;
                return true;
            }
        }
    return false;
}

// Starts a one-player match from the menu and makes up to three swaps that each make a line,
// counting them in *swaps.
void swap_for_lines(GameRun &run, int *swaps) {
    // The first row of rise comes after 22 pixels, about 22 seconds: until then the cursor is
    // where our keys put it, and the stack rises about a pixel a second from 10.
    int64_t started = now_ms();
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN));
    int cursor_row = 5, cursor_col = 2;
    for (int attempt = 0; attempt < 3 && now_ms() - started < 15000; attempt++) {
        Image shot;
        ASSERT_TRUE(
            screenshot(run.x.display, "looking for a line " + std::to_string(attempt), &shot));
        int scroll = 10 + int((now_ms() - started) / 1000), row, col;
        if (!find_line_swap(shot, scroll, &row, &col)) continue;
        for (; cursor_row < row; cursor_row++)
            hold(run, "Down", 100, 60);
        for (; cursor_row > row; cursor_row--)
            hold(run, "Up", 100, 60);
        for (; cursor_col < col; cursor_col++)
            hold(run, "Right", 100, 60);
        for (; cursor_col > col; cursor_col--)
            hold(run, "Left", 100, 60);
        hold(run, "Shift_R", 100, 2500); // the swap, the clear and the fall
        (*swaps)++;
    }
}

} // namespace

TEST_F(SanitizerSession, AWholeSessionFindsNothing) {
    // The solid program: its blocks show their own colours, which the swap finder reads.
    std::string program = STACKSWAP_ASAN_DIR "/stackswap-solid";
    ASSERT_TRUE(file_exists(program))
        << program << " is missing: ./test.sh builds it (cmake -B build-asan "
        << "-DSTACKSWAP_SANITIZE=ON -DSTACKSWAP_ASSETS=OFF) before this suite";
    GameRun run;
    std::string why;
    std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=1:abort_on_error=0",
                                    "LSAN_OPTIONS=suppressions=" STACKSWAP_SOURCE_DIR
                                    "/tests/lsan.supp",
                                    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1",
                                    // That tree makes no blocks.dat: the folder's copy, named.
                                    "STACKSWAP_BLOCKS_DAT=blocks.dat"};
    ASSERT_TRUE(start_game_run(run, program, game_folder("run"), &why, env)) << why;
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    int swaps = 0;
    // A well may be dealt with no swap that makes a line: then another match deals another.
    for (int match = 0; match < 4 && swaps == 0; match++) {
        if (match > 0) {
            ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
            ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 1));
            ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
        }
        ASSERT_NO_FATAL_FAILURE(swap_for_lines(run, &swaps));
    }
    EXPECT_GT(swaps, 0) << "found no swap that makes a line";
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 1));
    leave_and_expect_status_0(run);

    std::string said = read_file(run.game.stderr_path);
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("LeakSanitizer"), std::string::npos) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_GT(atoi(rows[0].score.c_str()), 0) << "no line was cleared: the clears went untested";
}
