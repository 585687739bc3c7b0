// Whole sessions as a player meets them, for both programs: title, menu, matches, results, name
// entry, table and exit, driven by key events and watched through screenshots and the files left.
#include <cctype>

#include "harness.h"

namespace {

struct Session : E2eBoth {};

// The wells on the screen, as (x, y) of their top-left corner; 192x384 each.
constexpr int LEFT_WELL_X = 64, RIGHT_WELL_X = 384, WELL_Y = 48;

double well_brightness(const Image &image, int well_x) {
    return mean_brightness(image, well_x, WELL_Y, 192, 384);
}

// When the well at well_x went dark at the end of the match, as bounds on now_ms()'s clock: after
// `after` (the start of the last shot that still showed it live, or of the wait, `from`) and by
// `by` (the end of the shot that showed it dark; -1 if none did before the timeout). A shot under
// load takes a second or more, so a single reading would count that time into the match.
struct Darkened {
    int64_t from = -1, after = -1, by = -1;
    int64_t waited_ms() const { return by < 0 ? -1 : by - from; }
};

Darkened wait_for_match_end(const GameRun &run, int well_x, double live_brightness,
                            int timeout_ms) {
    Darkened seen;
    seen.from = seen.after = now_ms();
    while (now_ms() - seen.from < timeout_ms) {
        int64_t shot_from = now_ms();
        Image image;
        if (shoot(run, "polling", &image)) {
            if (well_brightness(image, well_x) < 0.45 * live_brightness) {
                seen.by = now_ms();
                return seen;
            }
            seen.after = shot_from;
        }
        pause_ms(300);
    }
    return seen;
}

bool is_number(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

// First in the file, so that ctest starts it first among the session's tests: the longest.
TEST_P(Session, AMatchNobodyEndsLastsTwoMinutes) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, program()));
    // The match starts between the key being sent and the end of the first shot that shows it.
    int64_t start_after = now_ms();
    press(run, "1", 1000);
    Image match;
    ASSERT_TRUE(shoot(run, "match starts", &match));
    int64_t start_by = now_ms();
    double live = well_brightness(match, LEFT_WELL_X);
    pause_ms(116000 - (start_by - start_after));
    ASSERT_TRUE(shoot(run, "four seconds left", &match));
    EXPECT_GT(well_brightness(match, LEFT_WELL_X), 0.6 * live) << "ended before two minutes";
    Darkened end = wait_for_match_end(run, LEFT_WELL_X, live, 15000);
    ASSERT_GE(end.by, 0) << "still running 2:12 after the start";
    // Within a second of two minutes, however long the shots around either end took: the longest
    // it can have lasted, and the shortest.
    EXPECT_GE(end.by - start_after, 119000) << "ended early";
    EXPECT_LE(end.after - start_by, 121000) << "ran long";
    Image result;
    shoot(run, "time is up", &result);
    pause_ms(3500);
    press(run, "Return", 1000);
    leave_and_expect_status_0(&run);
}

TEST_P(Session, OnePlayerMatchThenAceEntersTheTableOnTop) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, program()));
    press(run, "1", 1500);
    Image match;
    ASSERT_TRUE(shoot(run, "one-player match", &match));
    EXPECT_GT(distinct_colours(match, LEFT_WELL_X, WELL_Y, 192, 384), 5) << "an empty well";
    double live = well_brightness(match, LEFT_WELL_X);
    for (const char *key :
         {"Down", "Down", "Left", "Shift_R", "Down", "Right", "Right", "Shift_R", "Up", "Shift_R"})
        hold(run, key);
    shoot(run, "one-player match after moves", &match);

    hold(run, "Escape", 150, 850);
    Image result, still;
    ASSERT_TRUE(shoot(run, "one-player result", &result));
    EXPECT_LT(well_brightness(result, LEFT_WELL_X), 0.45 * live) << "the well is not darkened";
    pause_ms(1000);
    ASSERT_TRUE(shoot(run, "one-player result 2 s on", &still));
    EXPECT_LT(changed_share(result, still, 0, 0, 640, 480), 0.01) << "the result did not stay";

    pause_ms(2000); // three seconds after the end, the name entry
    Image dialog;
    ASSERT_TRUE(shoot(run, "name entry", &dialog));
    EXPECT_GT(text_shown(dialog, HEADING_FONT_ENTRY, 320, 100, false, "New High Score!", HIGHLIGHT),
              0.8);
    EXPECT_GT(text_shown(dialog, TEXT_FONT_ENTRY, 320, 250, false, "Player 1", NAME_GREEN), 0.8);
    for (int i = 0; i < 8; i++)
        press(run, "BackSpace", 200);
    for (const char *letter : {"A", "C", "E"})
        press(run, letter, 200);
    Image typed;
    ASSERT_TRUE(shoot(run, "name typed", &typed));
    EXPECT_GT(text_shown(typed, TEXT_FONT_ENTRY, 320, 250, false, "ACE", NAME_GREEN), 0.8);
    press(run, "Return", 1000);

    Image table;
    ASSERT_TRUE(shoot(run, "table", &table));
    EXPECT_GT(text_shown(table, HEADING_FONT_ENTRY, 320, 16, false, "HIGH SCORES", HIGHLIGHT), 0.8);
    EXPECT_GT(text_shown(table, TEXT_FONT_ENTRY, 220, 95, false, "ACE", WHITE), 0.8);
    EXPECT_GT(text_shown(table, TEXT_FONT_ENTRY, 220, 127, false, "Quorvandel", WHITE), 0.8);
    leave_and_expect_status_0(&run);

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "ACE");
    EXPECT_TRUE(is_number(rows[0].score)) << rows[0].score;
    EXPECT_EQ(rows[1].name, "Quorvandel");
    EXPECT_EQ(rows[9].score, "0");
}

TEST_P(Session, HoldingRaiseTopsOutWithScore0) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, program()));
    press(run, "1", 1000);
    Image match;
    ASSERT_TRUE(shoot(run, "before raising", &match));
    double live = well_brightness(match, LEFT_WELL_X);
    key_down(run.x.display, run.window, "Control_R");
    int64_t waited = wait_for_match_end(run, LEFT_WELL_X, live, 30000).waited_ms();
    key_up(run.x.display, run.window, "Control_R");
    ASSERT_GE(waited, 0) << "no top-out after 30 s of raising";
    EXPECT_LE(waited, 20000);
    Image result;
    shoot(run, "topped out", &result);

    pause_ms(3500);
    press(run, "Return", 1000); // the offered "Player 1"
    leave_and_expect_status_0(&run);
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    EXPECT_EQ(rows[0].score, "0");
}

TEST_P(Session, TwoPlayersEndingAtOnceTieAndEnterNamesInTurn) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, program()));
    press(run, "2", 1500);
    Image match;
    ASSERT_TRUE(shoot(run, "two-player match", &match));
    EXPECT_GT(distinct_colours(match, RIGHT_WELL_X, WELL_Y, 192, 384), 5) << "no right well";
    hold(run, "Escape", 150, 850);
    Image result;
    ASSERT_TRUE(shoot(run, "tie", &result));
    EXPECT_GT(text_shown(result, HEADING_FONT_ENTRY, 160, 240, true, "TIE!", WHITE), 0.8);
    EXPECT_GT(text_shown(result, HEADING_FONT_ENTRY, 480, 240, true, "TIE!", WHITE), 0.8);

    pause_ms(2500);
    Image first, second;
    ASSERT_TRUE(shoot(run, "name entry player 1", &first));
    EXPECT_GT(text_shown(first, TEXT_FONT_ENTRY, 320, 250, false, "Player 1", NAME_GREEN), 0.8);
    press(run, "Return", 1000);
    ASSERT_TRUE(shoot(run, "name entry player 2", &second));
    EXPECT_GT(text_shown(second, TEXT_FONT_ENTRY, 320, 250, false, "Player 2", NAME_GREEN), 0.8);
    press(run, "Return", 1000);
    leave_and_expect_status_0(&run);

    // Equal scores: player 2, entered second, goes above player 1.
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 2");
    EXPECT_EQ(rows[0].score, "0");
    EXPECT_EQ(rows[1].name, "Player 1");
    EXPECT_EQ(rows[1].score, "0");
}

TEST_P(Session, RaisingEarnsPlayer1TheWinAndTopsPlayer2Out) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(&run, program()));
    press(run, "2", 1000);
    key_down(run.x.display, run.window, "Control_L");
    pause_ms(1000);
    key_up(run.x.display, run.window, "Control_L");
    Image match;
    ASSERT_TRUE(shoot(run, "player 1 raised", &match));
    double live = well_brightness(match, RIGHT_WELL_X);
    key_down(run.x.display, run.window, "Control_R");
    int64_t waited = wait_for_match_end(run, RIGHT_WELL_X, live, 30000).waited_ms();
    key_up(run.x.display, run.window, "Control_R");
    ASSERT_GE(waited, 0) << "player 2 did not top out in 30 s";
    Image result;
    ASSERT_TRUE(shoot(run, "win and lose", &result));
    EXPECT_GT(text_shown(result, HEADING_FONT_ENTRY, 160, 240, true, "WIN!", WHITE), 0.8);
    EXPECT_GT(text_shown(result, HEADING_FONT_ENTRY, 480, 240, true, "LOSE", WHITE), 0.8);

    pause_ms(3500);
    press(run, "Return", 1000);
    press(run, "Return", 1000);
    leave_and_expect_status_0(&run);
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    EXPECT_TRUE(is_number(rows[0].score) && atoi(rows[0].score.c_str()) >= 1) << rows[0].score;
    EXPECT_EQ(rows[1].name, "Player 2");
    EXPECT_EQ(rows[1].score, "0");
}

FOR_BOTH_PROGRAMS(Session);
