// A long run: ten matches in a row without the memory growing.
#include <algorithm>
#include <iostream>

#include "harness.h"

namespace {

struct Endurance : E2e {};

// A screen the test waits for, known by a text drawn from blocks.dat where the game draws it.
struct Screen {
    std::string name;
    Image text;
    Rgb colour;
    int top; // the 48-pixel band the text is looked for in
};

void make_screen(Screen *screen, const std::string &name, int font, int centre_x, int y,
                 const std::string &text, Rgb colour) {
    ASSERT_TRUE(reference_text(font, centre_x, y, text, false, &screen->text));
    screen->name = name;
    screen->colour = colour;
    screen->top = std::max(y - 4, 0);
}

bool shows(const GameRun &run, const Screen &screen) {
    Image shot;
    return shoot(run, screen.name, &shot) &&
           text_match(shot, screen.text, screen.colour, 0, screen.top, 640, 48).found > 0.8;
}

// Each key goes only once its screen is up: beside the other tests a screen can come seconds
// late, and a key that comes before it is flushed with the last screen's keys.
bool wait_for(const GameRun &run, const Screen &screen, int timeout_ms = 15000) {
    for (int64_t until = now_ms() + timeout_ms; now_ms() < until; pause_ms(200))
        if (shows(run, screen)) return true;
    return false;
}

struct Screens {
    Screen menu, offered[2], table;
};

void make_screens(Screens *screens) {
    // The menu line of the library's 8-pixel font that is never highlighted here.
    ASSERT_NO_FATAL_FAILURE(
        make_screen(&screens->menu, "menu", -1, 136, 382, "[ESC] Exit the Game", WHITE));
    for (int player = 0; player < 2; player++)
        ASSERT_NO_FATAL_FAILURE(make_screen(
            &screens->offered[player], "name " + std::to_string(player + 1), TEXT_FONT_ENTRY, 320,
            250, "Player " + std::to_string(player + 1), NAME_GREEN));
    ASSERT_NO_FATAL_FAILURE(make_screen(&screens->table, "table", HEADING_FONT_ENTRY, 320, 16,
                                        "HIGH SCORES", HIGHLIGHT));
}

// One match from the menu, ended by Escape after a few seconds, with the offered names entered
// (a fresh table of zeros takes every score) and the table left: back at the menu.
void play_short_match(const GameRun &run, const Screens &screens, int players) {
    ASSERT_TRUE(wait_for(run, screens.menu)) << "no menu";
    press(run, std::to_string(players), 3000);
    // Escape at the menu would end the game: a match must be on.
    ASSERT_FALSE(shows(run, screens.menu)) << "the match did not start";
    hold(run, "Escape", 150, 0);
    for (int player = 0; player < players; player++) {
        ASSERT_TRUE(wait_for(run, screens.offered[player])) << "no name entry " << player + 1;
        press(run, "Return", 0);
    }
    ASSERT_TRUE(wait_for(run, screens.table)) << "no table";
    press(run, "space", 0);
}

} // namespace

TEST_F(Endurance, TenMatchesInARowDoNotGrowTheMemory) {
    Screens screens;
    ASSERT_NO_FATAL_FAILURE(make_screens(&screens));
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, build_dir() + "/stackswap"));
    std::vector<long> resident;
    for (int match = 1; match <= 10; match++) {
        SCOPED_TRACE("match " + std::to_string(match));
        ASSERT_NO_FATAL_FAILURE(play_short_match(run, screens, match % 2 ? 1 : 2));
        ASSERT_TRUE(wait_for(run, screens.menu)) << "no menu after the table";
        ASSERT_FALSE(wait_exit(&run.game, 0)) << "ended after match " << match;
        resident.push_back(resident_kb(run.game));
        Image menu;
        shoot(run, "menu after match " + std::to_string(match), &menu);
    }
    std::string figures;
    for (long kb : resident)
        figures += std::to_string(kb) + " ";
    RecordProperty("resident_kb_after_each_match", figures);
    std::cout << "resident memory after each match (KB): " << figures << "\n";
    EXPECT_LE(resident[9] - resident[1], 256) << figures;

    press(run, "Escape");
    press(run, "space", 100);
    ASSERT_TRUE(wait_exit(&run.game, 10000));
    EXPECT_EQ(run.game.status, 0);
    // Ten matches, each entering one or two names at the top of the table.
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    for (int row = 0; row < 10; row++)
        EXPECT_NE(rows[row].name, "Quorvandel") << "row " << row;
}
