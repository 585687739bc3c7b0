// Whole sessions as a player meets them, for both programs: title, menu, matches, results, name
// entry, table and exit, driven by key events and watched through screenshots and the files left.
#include <algorithm>
#include <cctype>

#include "harness.h"

namespace {

struct Session : E2eBoth {};

// When the well at well_x went dark at the end of the match, as bounds on now_ms()'s clock: after
// `after` (the start of the last shot that still showed it live, or of the wait, `from`) and by
// `by` (the end of the shot that showed it dark; -1 if none did before the timeout). A shot under
// load takes a second or more, so a single reading would count that time into the match. shot is
// the one that showed it dark.
struct Darkened {
    int64_t from = -1, after = -1, by = -1;
    Image shot;
    int64_t waited_ms() const { return by < 0 ? -1 : by - from; }
};

Darkened wait_for_match_end(const GameRun &run, int well_x, double live_brightness,
                            int timeout_ms) {
    Darkened seen;
    seen.from = seen.after = now_ms();
    while (now_ms() - seen.from < timeout_ms) {
        int64_t shot_from = now_ms();
        Image image;
        if (screenshot(run.x.display, "polling", &image)) {
            if (well_brightness(image, well_x) < 0.45 * live_brightness) {
                seen.by = now_ms();
                seen.shot = image;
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

// First in the file, so that ctest starts it first among the session's tests: the longest. Its
// length is the game's own clock: the results come as it reads 0:00. The wall clock only bounds
// it from below, which a busy machine cannot break.
TEST_P(Session, AMatchNobodyEndsLastsTwoMinutes) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, program()));
    // The match starts between the key being sent and the end of the first shot that shows it.
    int64_t start_after = now_ms();
    Image match;
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN, &match));
    int64_t start_by = now_ms();
    double live = well_brightness(match, LEFT_WELL_X);
    pause_ms(116000 - (start_by - start_after));
    ASSERT_TRUE(screenshot(run.x.display, "four seconds left", &match));
    EXPECT_GT(well_brightness(match, LEFT_WELL_X), 0.6 * live) << "ended before two minutes";
    EXPECT_FALSE(clock_reads(match, "0:00")) << "the clock ran out before two minutes";
    // Four seconds of the game's, then soon.
    Darkened end = wait_for_match_end(run, LEFT_WELL_X, live, SCREEN_DEADLINE_MS);
    ASSERT_GE(end.by, 0) << "still running " << (116000 + SCREEN_DEADLINE_MS) / 1000
                         << " s after the start";
    EXPECT_GE(end.by - start_after, 119000) << "ended early";
    // Ended as its clock ran out: the last frame of the match shows 0:00, and the results keep it.
    EXPECT_TRUE(clock_reads(end.shot, "0:00")) << "the clock does not read 0:00 at the results";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 1));
    leave_and_expect_status_0(run);
}

TEST_P(Session, OnePlayerMatchThenAceEntersTheTableOnTop) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, program()));
    Image match;
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN, &match));
    EXPECT_GT(distinct_colours(match, LEFT_WELL_X, WELL_Y, 192, 384), 5) << "an empty well";
    double live = well_brightness(match, LEFT_WELL_X);
    for (const char *key :
         {"Down", "Down", "Left", "Shift_R", "Down", "Right", "Right", "Shift_R", "Up", "Shift_R"})
        hold(run, key);

    int64_t lit_until = 0;
    Image result, still;
    ASSERT_TRUE(leave_match(run, &result, &lit_until)) << "the match did not end on Escape";
    EXPECT_LT(well_brightness(result, LEFT_WELL_X), 0.45 * live) << "the well is not darkened";
    // The result stays three seconds from the end, which came after lit_until: every look done
    // within those three seconds, however slow the shots, must show it unchanged, and there must
    // be one. A second look comes at most a second after the first.
    int looks = 0;
    for (int64_t from = now_ms(); now_ms() < lit_until + 3000 && now_ms() < from + 1000;) {
        ASSERT_TRUE(screenshot(run.x.display, "one-player result later", &still));
        if (now_ms() >= lit_until + 3000) break;
        looks++;
        EXPECT_LT(changed_share(result, still, 0, 0, 640, 480), 0.01) << "the result did not stay";
    }
    EXPECT_GT(looks, 0) << "no second look at the result within its three seconds: the first "
                           "look ended "
                        << now_ms() - lit_until << " ms after the well was last seen lit";
    // Three seconds after the end, the name entry.
    Image dialog;
    ASSERT_TRUE(wait_for(run, offered_name_screen(1), &dialog));
    EXPECT_GT(text_shown(dialog, NEW_HIGH_SCORE), 0.8);
    ASSERT_NO_FATAL_FAILURE(type_name(run, "Player 1", "ACE"));
    Image table;
    ASSERT_TRUE(press_for(run, "Return", TABLE_SCREEN, &table));
    EXPECT_GT(text_shown(table, table_name(0, "ACE")), 0.8);
    EXPECT_GT(text_shown(table, table_name(1, "Quorvandel")), 0.8);
    leave_and_expect_status_0(run);

    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "ACE");
    EXPECT_TRUE(is_number(rows[0].score)) << rows[0].score;
    EXPECT_EQ(rows[1].name, "Quorvandel");
    EXPECT_EQ(rows[9].score, "0");
}

TEST_P(Session, HoldingRaiseTopsOutWithScore0) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, program()));
    Image match;
    ASSERT_TRUE(press_for(run, "1", MATCH_SCREEN, &match));
    double live = well_brightness(match, LEFT_WELL_X);
    key_down(run.x.display, run.window, "Control_R");
    int64_t waited = wait_for_match_end(run, LEFT_WELL_X, live, SCREEN_DEADLINE_MS).waited_ms();
    key_up(run.x.display, run.window, "Control_R");
    ASSERT_GE(waited, 0) << "no top-out after 30 s of raising";
    EXPECT_LE(waited, 20000);

    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 1)); // the offered "Player 1"
    leave_and_expect_status_0(run);
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    EXPECT_EQ(rows[0].score, "0");
}

TEST_P(Session, TwoPlayersEndingAtOnceTieAndEnterNamesInTurn) {
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, program()));
    Image match;
    ASSERT_TRUE(press_for(run, "2", MATCH_SCREEN, &match));
    EXPECT_GT(distinct_colours(match, RIGHT_WELL_X, WELL_Y, 192, 384), 5) << "no right well";
    // The results show for 3 s: their texts are drawn for comparison before the match ends.
    const Screen tie = results_screen("TIE!", "TIE!");
    ASSERT_TRUE(prepare(tie));
    Image result;
    ASSERT_TRUE(leave_match(run, &result)) << "the match did not end on Escape";
    // The shot that saw the wells darken may have caught the frame half copied, before the
    // banners' rows; then look again, quickly: the name entry covers the results after 3 s.
    if (!shows(run.x.display, result, tie)) {
        ASSERT_TRUE(wait_for(run, tie, &result));
    }
    EXPECT_GT(text_shown(result, banner(1, "TIE!")), 0.8);
    EXPECT_GT(text_shown(result, banner(2, "TIE!")), 0.8);

    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 2));
    leave_and_expect_status_0(run);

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
    ASSERT_NO_FATAL_FAILURE(start_at_menu(run, program()));
    Image match;
    ASSERT_TRUE(press_for(run, "2", MATCH_SCREEN, &match));
    // The results show for 3 s: their texts are drawn for comparison before the match ends.
    const Screen results = results_screen("WIN!", "LOSE");
    ASSERT_TRUE(prepare(results));
    key_down(run.x.display, run.window, "Control_L");
    pause_ms(1000);
    key_up(run.x.display, run.window, "Control_L");
    key_down(run.x.display, run.window, "Control_R");
    // The wells darken a moment before the banners are drawn over them.
    Image result;
    testing::AssertionResult ended = wait_for(run, results, &result);
    key_up(run.x.display, run.window, "Control_R");
    ASSERT_TRUE(ended) << "player 2 did not top out with player 1 winning";
    EXPECT_GT(text_shown(result, banner(1, "WIN!")), 0.8);
    EXPECT_GT(text_shown(result, banner(2, "LOSE")), 0.8);

    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 2));
    leave_and_expect_status_0(run);
    std::vector<TableRow> rows;
    ASSERT_NO_FATAL_FAILURE(read_saved_table(run.folder, &rows));
    EXPECT_EQ(rows[0].name, "Player 1");
    EXPECT_TRUE(is_number(rows[0].score) && atoi(rows[0].score.c_str()) >= 1) << rows[0].score;
    EXPECT_EQ(rows[1].name, "Player 2");
    EXPECT_EQ(rows[1].score, "0");
}

FOR_BOTH_PROGRAMS(Session);
