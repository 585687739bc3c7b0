// Start-up of the real programs: the window they open, and each way they refuse to start, with
// its message, status 1, and the high-score file left exactly as it was.
#include <string>
#include <vector>

#include "datafile_edit.h"
#include "harness.h"

using namespace std::string_literals;

namespace {

// Not a valid table on purpose: it must come back byte for byte, not as the game would write it.
const std::string OLD_SCORES = "Zed\n120\nAnn\r\n7x\n\n\0\xff no end"s;

enum Datafile { NO_DATAFILE, WHOLE, SIXTEEN_ENTRIES, FONT_MADE_BITMAP, CUT_SHORT };

struct RefusedStart {
    const char *what;
    Datafile datafile;
    bool display;
    const char *message;
};

const RefusedStart refused_starts[] = {
    {"no blocks.dat", NO_DATAFILE, true,
     "StackSwap cannot load blocks.dat from the working directory."},
    {"16 entries", SIXTEEN_ENTRIES, true,
     "blocks.dat entry 16 (time-up sound) is an object of another kind; the game needs a sample."},
    {"cut short by one byte", CUT_SHORT, true,
     "StackSwap cannot use blocks.dat: the file is cut short or damaged."},
    {"a bitmap at entry 9", FONT_MADE_BITMAP, true,
     "blocks.dat entry 9 (heading font) is a bitmap; the game needs a font."},
    {"no display", WHOLE, false, "StackSwap cannot start the Allegro library"},
};

// An object type as the datafile stores it: four characters, "BMP " for DAT_BITMAP.
std::string kind_of(int type) {
    return {char(type >> 24), char(type >> 16 & 0xff), char(type >> 8 & 0xff), char(type & 0xff)};
}

// Puts the datafile of the case into folder; false when it could not be made.
bool lay_datafile(Datafile datafile, const std::string &folder) {
    std::string source = build_dir() + "/blocks.dat";
    std::string target = folder + "/blocks.dat";
    if (datafile == NO_DATAFILE) return true;
    if (datafile == WHOLE) return copy_file(source, target);
    if (datafile == CUT_SHORT) {
        std::string whole = read_file(source);
        return !whole.empty() && write_file(target, whole.substr(0, whole.size() - 1));
    }
    std::vector<StoredObject> objects;
    if (!read_objects(source, &objects)) return false;
    // Grabber bookkeeping ("info") is no entry of the game's; keep the 17 entries and the
    // end marker.
    std::vector<StoredObject> entries;
    for (const StoredObject &object : objects)
        if (object.type != "info") entries.push_back(object);
    // The copy must hold the game's entries in the game's order, each of the kind the catalogue
    // gives it, then the end marker, so that only the damage below is wrong with it.
    if (entries.size() != size_t(ASSET_COUNT) + 1) return false;
    for (int i = 0; i < ASSET_COUNT; i++)
        if (entries[i].type != kind_of(catalogue[i].type)) return false;
    if (entries[ASSET_COUNT].type != kind_of(DAT_DATA)) return false;
    // The last catalogue entry goes; the end marker stays, so the file is whole but short of one.
    if (datafile == SIXTEEN_ENTRIES) entries.erase(entries.begin() + TIMEUP_SPL);
    if (datafile == FONT_MADE_BITMAP) entries[HEADING_FONT] = entries[MENU_BMP];
    // Sealed again as after an edit with dat, so that the game's own check of the entries is
    // what refuses the file.
    return write_objects(target, entries) &&
           run_command({build_dir() + "/stackswap-seal", target}, "", 10000) == 0;
}

} // namespace

struct Startup : E2eBoth {};

TEST_P(Startup, RefusesToStartWithAMessageAndLeavesScoresAlone) {
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    for (const RefusedStart &start : refused_starts) {
        SCOPED_TRACE(start.what);
        std::string folder = game_folder(start.what, false);
        ASSERT_TRUE(lay_datafile(start.datafile, folder));
        ASSERT_TRUE(write_file(folder + "/scores", OLD_SCORES));

        Process game;
        // The folder's own blocks.dat, named in place of the build's.
        ASSERT_TRUE(run_program(&game, program(), folder, start.display ? x.display : "",
                                {"STACKSWAP_BLOCKS_DAT=blocks.dat"}));
        ASSERT_NO_FATAL_FAILURE(
            expect_message_then_status_1(start.display ? x.display : "", &game));
        EXPECT_NE(read_file(game.stderr_path).find(start.message), std::string::npos)
            << "standard error: " << read_file(game.stderr_path);
        EXPECT_EQ(read_file(folder + "/scores"), OLD_SCORES);
        std::string leftovers;
        run_command({"ls", "-A", folder}, "", 5000, &leftovers);
        EXPECT_EQ(leftovers, start.datafile == NO_DATAFILE ? "scores\n" : "blocks.dat\nscores\n");
    }
}

TEST_P(Startup, OpensA640x480WindowIn16BitAndRunsUntilClosed) {
    XServer x;
    std::string why;
    ASSERT_TRUE(start_x_server(&x, &why)) << why;
    Process game;
    ASSERT_TRUE(run_program(&game, program(), game_folder("run"), x.display));
    unsigned long window = find_window(x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(window, 0u) << "no game window";
    unsigned long shown = 0;
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS; !shown && now_ms() < until; pause_ms(100))
        shown = shown_window(x.display, window);
    ASSERT_NE(shown, 0u) << "no window is shown";
    WindowState state = window_state(x.display, shown);
    ASSERT_TRUE(state.exists);
    EXPECT_EQ(state.width, 640);
    EXPECT_EQ(state.height, 480);
    EXPECT_EQ(state.depth, 16);
    pause_ms(3000);
    EXPECT_FALSE(wait_exit(&game, 0)) << "ended by itself with status " << game.status;
    ASSERT_TRUE(send_close(x.display, window));
    EXPECT_TRUE(wait_exit(&game, EXIT_DEADLINE_MS)) << "did not end when its window was closed";
    EXPECT_EQ(game.status, 0);
}

FOR_BOTH_PROGRAMS(Startup);

// Run in a folder that holds a blocks.dat of its own (here a damaged one, which would be
// refused), the game takes the one installed beside it all the same.
TEST_F(E2e, TheInstalledBlocksDatIsUsedNotTheWorkingFolders) {
    std::string folder = game_folder("run", false);
    ASSERT_TRUE(lay_datafile(CUT_SHORT, folder));
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(run, build_dir() + "/stackswap", folder, &why))
        << why << "\nstandard error: " << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "Escape", CLOSING_TITLE_SCREEN));
    press(run, "space");
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS));
    EXPECT_EQ(run.game.status, 0) << read_file(run.game.stderr_path);
}
