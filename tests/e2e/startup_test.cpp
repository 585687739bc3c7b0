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

enum Datafile { NO_DATAFILE, WHOLE, SIXTEEN_ENTRIES, FONT_MADE_BITMAP };

struct RefusedStart {
    const char *what;
    Datafile datafile;
    bool display;
    const char *message;
};

const RefusedStart refused_starts[] = {
    {"no blocks.dat", NO_DATAFILE, true,
     "StackSwap cannot load blocks.dat from the working directory."},
    {"no display", NO_DATAFILE, false, "StackSwap cannot start the Allegro library"},
};

// Puts the datafile of the case into folder; false when it could not be made.
bool lay_datafile(Datafile datafile, const std::string &folder) {
    std::string source = build_dir() + "/blocks.dat";
    std::string target = folder + "/blocks.dat";
    if (datafile == NO_DATAFILE) return true;
    if (datafile == WHOLE) return copy_file(source, target);
    std::vector<StoredObject> objects;
    if (!read_objects(source, &objects)) return false;
    // Grabber bookkeeping ("info") is no entry of the game's; keep only the 17 entries.
    std::vector<StoredObject> entries;
    for (const StoredObject &object : objects)
        if (object.type != "info") entries.push_back(object);
    if (entries.size() != 17) return false;
    if (datafile == SIXTEEN_ENTRIES) entries.pop_back();
    if (datafile == FONT_MADE_BITMAP) entries[9] = entries[7];
    return write_objects(target, entries);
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
        ASSERT_TRUE(run_program(&game, program(), folder, start.display ? x.display : ""));
        if (start.display) {
            // The library's message box waits for its button; Return presses it.
            unsigned long box = find_window(x.display, "xmessage", 15000);
            EXPECT_NE(box, 0u) << "no message box appeared";
            if (box) send_key(x.display, box, "Return");
        }
        if (!wait_exit(&game, 15000)) {
            kill_program(&game);
            ADD_FAILURE() << "still running 15 s after the message";
        }
        EXPECT_EQ(game.status, 1);
        EXPECT_NE(read_file(game.stderr_path).find(start.message), std::string::npos)
            << "standard error: " << read_file(game.stderr_path);
        EXPECT_EQ(read_file(folder + "/scores"), OLD_SCORES);
        std::string leftovers;
        run_command({"ls", "-A", folder}, "", 5000, &leftovers);
        EXPECT_EQ(leftovers, start.datafile == NO_DATAFILE ? "scores\n" : "blocks.dat\nscores\n");
    }
}

FOR_BOTH_PROGRAMS(Startup);
