// The name entry at an ordinary typing pace: every key typed while the name is being redrawn
// counts, and the name reaches the saved table whole.
#include <string>
#include <vector>

#include "harness.h"

// Waits until the screen shows text in font_entry, centred on centre_x with its top at y.
static bool wait_for_text(const GameRun &run, const std::string &screen, int font_entry,
                          int centre_x, int y, const std::string &text, Rgb colour) {
    Image reference;
    if (!reference_text(font_entry, centre_x, y, text, false, &reference)) return false;
    for (int64_t until = now_ms() + 15000; now_ms() < until; pause_ms(200)) {
        Image shot;
        if (shoot(run, screen, &shot) &&
            text_match(shot, reference, colour, 0, y - 4, 640, 48).found > 0.8)
            return true;
    }
    return false;
}

TEST_F(E2e, ANameTypedAt60MsAKeyArrivesWhole) {
    GameRun run;
    std::string why;
    ASSERT_TRUE(start_game_run(&run, build_dir() + "/stackswap", game_folder("run"), &why)) << why;
    ASSERT_TRUE(reach_name_entry(run)) << "no name entry on the screen";
    // "Player 1" erased, the name typed, one slip mended: a key every 60 ms, none waited for.
    for (int i = 0; i < 8; i++) {
        send_key(run.x.display, run.window, "BackSpace");
        pause_ms(60);
    }
    type_text(run.x.display, run.window, "Quick Typist");
    send_key(run.x.display, run.window, "BackSpace");
    pause_ms(60);
    type_text(run.x.display, run.window, "t");
    ASSERT_TRUE(
        wait_for_text(run, "name typed", TEXT_FONT_ENTRY, 320, 250, "Quick Typist", NAME_GREEN))
        << "the typed name never showed whole";
    send_key(run.x.display, run.window, "Return");
    ASSERT_TRUE(wait_for_text(run, "table", HEADING_FONT_ENTRY, 320, 16, "HIGH SCORES", HIGHLIGHT))
        << "no table after the name";
    leave_and_expect_status_0(&run);

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Quick Typist");
}
