// The keys by their place on the keyboard, on a real X server (Xorg with the dummy driver) under
// several layouts, keys sent by keycode: the left well's keys are where a US keyboard has W, A, S
// and D, whatever those keys type; the menu's 2 is the key at the place of 2; a name is typed as
// the layout types it; and a layout changed in the middle of a match keeps the places.
#include <unistd.h>

#include "harness.h"

namespace {

// Xorg with the dummy driver and a 640x480 screen, where full screen is the game's picture
// itself; the keyboard is the server's core one.
const std::string XORG_CONFIG = dummy_xorg_config(
    16384, {R"("640x480" 25.175 640 656 752 800 480 490 492 525 -hsync -vsync)"}, "640 480");

struct LayoutCase {
    const char *name;
    std::vector<std::string> setxkbmap; // the layout's arguments
    std::string moved; // which of w, a, s, d the layout types on a key other than the US one
};

void PrintTo(const LayoutCase &c, std::ostream *out) { *out << c.name; }

const LayoutCase LAYOUTS[] = {
    {"us", {"us"}, ""},
    {"fr", {"fr"}, "wa"}, // AZERTY: Z, Q, S, D at those places; W bottom left, A top left
    {"de", {"de"}, ""},   // QWERTZ moves only Y and Z
    {"us_dvorak", {"us", "-variant", "dvorak"}, "wsd"},
};

// One of the left well's controls: the key's place, the letter on it on a US keyboard, and the
// step it moves the cursor.
struct Move {
    const char *place;
    const char *us_letter;
    int cols, rows;
};
const Move MOVES[] = {
    {"AD02", "w", 0, -1}, // up
    {"AC01", "a", -1, 0}, // left
    {"AC02", "s", 0, 1},  // down
    {"AC03", "d", 1, 0},  // right
};

// Milliseconds a key is held in a match: a game that falls behind catches up on its ticks in one
// go and sees only the keys' last state, so a press must outlast such a stall.
constexpr int HELD_IN_MATCH = 250;

void set_layout(const GameRun &run, const std::vector<std::string> &arguments) {
    std::vector<std::string> argv = {"setxkbmap"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    ASSERT_EQ(run_command(argv, run.x.display, 30000, &output), 0) << output;
}

// The game full screen in a folder of its own, at its title.
void start_game(GameRun &run) {
    run.folder = game_folder("run");
    ASSERT_TRUE(run_program(&run.game, build_dir() + "/stackswap", run.folder, run.x.display,
                            {"HOME=" + fresh_folder("home"), "ALLEGRO="}));
    run.window = find_window(run.x.display, GAME_CLASS, SCREEN_DEADLINE_MS);
    ASSERT_NE(run.window, 0u) << read_file(run.game.stderr_path);
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN)) << read_file(run.game.stderr_path);
}

// Holds the key with keycode down, then lets it go.
void hold_keycode(const GameRun &run, int keycode) {
    ASSERT_NE(keycode, 0);
    EXPECT_TRUE(send_keycode(run.x.display, keycode, true));
    pause_ms(HELD_IN_MATCH);
    EXPECT_TRUE(send_keycode(run.x.display, keycode, false));
    pause_ms(100);
}

// From the menu, the key at the place of 2 (unshifted: on a French keyboard it types "é").
void two_players_by_place(GameRun &run) {
    ASSERT_TRUE(wait_for(run, MENU_SCREEN));
    int two = keycode_at(run.x.display, "AE02");
    ASSERT_NE(two, 0);
    EXPECT_TRUE(send_keycode(run.x.display, two, true));
    EXPECT_TRUE(send_keycode(run.x.display, two, false));
    ASSERT_TRUE(wait_for(run, MATCH_SCREEN));
    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "match starts", {{LEFT_WELL_X, {2, 5}}, {RIGHT_WELL_X, {2, 5}}}));
}

// Each move by its place, from the left well's cursor at *col, *row (which follow it); then, where
// the layout puts the move's US letter on another key, that key followed by the move again: the
// cursor must go one step, not two. The right well's cursor stays at the start.
void move_by_places(const GameRun &run, const std::string &name, int *col, int *row) {
    auto move_and_expect = [&](const Move &move, int labelled) {
        if (labelled) {
            ASSERT_NO_FATAL_FAILURE(hold_keycode(run, labelled));
        }
        ASSERT_NO_FATAL_FAILURE(hold_keycode(run, keycode_at(run.x.display, move.place)));
        *col += move.cols;
        *row += move.rows;
        std::string after = labelled ? std::string(" after the key typing ") + move.us_letter : "";
        ASSERT_NO_FATAL_FAILURE(
            expect_cursors(run, name + ", " + move.place + after,
                           {{LEFT_WELL_X, {*col, *row}}, {RIGHT_WELL_X, {2, 5}}}));
    };
    for (const Move &move : MOVES)
        ASSERT_NO_FATAL_FAILURE(move_and_expect(move, 0));
    for (const Move &move : MOVES) {
        int labelled = keycode_typing(run.x.display, move.us_letter);
        if (labelled != keycode_at(run.x.display, move.place)) {
            ASSERT_NO_FATAL_FAILURE(move_and_expect(move, labelled));
        }
    }
}

struct KeyPlaces : testing::TestWithParam<LayoutCase> {
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    }
    void TearDown() override { stop_everything(); }
};

TEST_P(KeyPlaces, TheLeftWellPlaysByPlaceAndANameIsTypedAsTheLayoutTypesIt) {
    const LayoutCase &layout = GetParam();
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_dummy_xorg(&run.x, XORG_CONFIG));
    ASSERT_NO_FATAL_FAILURE(set_layout(run, layout.setxkbmap));
    // The layout is in place: exactly the letters it moves are on other keys.
    for (const Move &move : MOVES)
        EXPECT_EQ(keycode_typing(run.x.display, move.us_letter) !=
                      keycode_at(run.x.display, move.place),
                  layout.moved.find(move.us_letter) != std::string::npos)
            << move.us_letter;

    ASSERT_NO_FATAL_FAILURE(start_game(run));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_NO_FATAL_FAILURE(two_players_by_place(run));
    int col = 2, row = 5;
    ASSERT_NO_FATAL_FAILURE(move_by_places(run, layout.name, &col, &row));

    // The keys labelled Z, o and e, shifted where the layout shifts them, type "Zoe".
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(type_name(run, "Player 1", "Zoe"));
    ASSERT_TRUE(press_for(run, "Return", offered_name_screen(2)));
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN));
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    bool saved = false;
    for (const TableRow &row : rows)
        saved = saved || row.name == "Zoe";
    EXPECT_TRUE(saved) << read_file(run.folder + "/scores");
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyPlaces, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<LayoutCase> &info) {
                             return std::string(info.param.name);
                         });

struct KeyPlacesChanged : E2e {
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "Xorg takes a configuration of our own only from root";
    }
};

// The player changes the layout during a match, then a key of no letter is made to type one.
TEST_F(KeyPlacesChanged, ALayoutChangedDuringAMatchKeepsThePlaces) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_dummy_xorg(&run.x, XORG_CONFIG));
    ASSERT_NO_FATAL_FAILURE(set_layout(run, {"us"}));
    ASSERT_NO_FATAL_FAILURE(start_game(run));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_NO_FATAL_FAILURE(two_players_by_place(run));

    ASSERT_NO_FATAL_FAILURE(set_layout(run, {"fr"}));
    ASSERT_NE(keycode_typing(run.x.display, "w"), keycode_at(run.x.display, "AD02"))
        << "setxkbmap fr left W where it was";
    int col = 2, row = 5;
    ASSERT_NO_FATAL_FAILURE(move_by_places(run, "after setxkbmap fr", &col, &row));

    // Tab made to type "w" is no up either.
    int tab = keycode_at(run.x.display, "TAB");
    ASSERT_NE(tab, 0);
    std::string output;
    ASSERT_EQ(run_command({"xmodmap", "-e", "keycode " + std::to_string(tab) + " = w W"},
                          run.x.display, 30000, &output),
              0)
        << output;
    ASSERT_EQ(keycode_typing(run.x.display, "w"), tab) << "xmodmap left Tab as it was";
    // A move first: the game has then ticked since the change, and it looks at the keyboard's
    // changes at each tick.
    ASSERT_NO_FATAL_FAILURE(hold_keycode(run, keycode_at(run.x.display, "AC02")));
    ASSERT_NO_FATAL_FAILURE(expect_cursors(
        run, "down after xmodmap", {{LEFT_WELL_X, {col, row + 1}}, {RIGHT_WELL_X, {2, 5}}}));
    ASSERT_NO_FATAL_FAILURE(hold_keycode(run, tab));
    ASSERT_NO_FATAL_FAILURE(hold_keycode(run, keycode_at(run.x.display, "AC03")));
    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "Tab typing w, then right",
                       {{LEFT_WELL_X, {col + 1, row + 1}}, {RIGHT_WELL_X, {2, 5}}}));
}

} // namespace
