// Whole sessions on stand-in pads: two pads through title, menu, match, names, table and exit
// with no key pressed; a small pad in a one-player match; a pad pulled out in the middle of one;
// a pad plugged in once the game runs, pulled out and put back.
#include "harness.h"
#include "harness/pads.h"

namespace {

// Milliseconds a direction is held in a match: a game that falls behind catches up on its ticks
// in one go and sees only where the pad ends, so a push must outlast such a stall.
constexpr int HELD_IN_MATCH = 250;

struct PadSession : E2e {
    // Starts the game with these pads as its only joystick devices, at its title.
    void start_with_pads(GameRun &run, const std::vector<StandInPad> &pads) {
        std::string why;
        ASSERT_TRUE(start_game_run(run, build_dir() + "/stackswap", game_folder("run"), &why,
                                   stand_in_environment(pads)))
            << why;
    }
};

// The menu line drawn highlighted, 1..3, or 0 when none is.
int highlighted_line(const Image &menu) {
    int found = 0;
    for (int line = 0; line < 3; line++)
        if (text_shown(menu, highlighted(MENU_LINES[line])) > 0.9) found = found ? -1 : line + 1;
    return found;
}

// The menu with line 1..3 highlighted, which waits for a key (or a pad's press) there.
Screen menu_at(int line) {
    return {.name = "the menu at line " + std::to_string(line),
            .texts = {highlighted(MENU_LINES[line - 1])},
            .takes_a_key = true};
}

} // namespace

TEST_F(PadSession, TwoPadsPlayAWholeSessionWithoutAKey) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad one, two;
    ASSERT_TRUE(plug_in(&one, pads_folder + "/js0", 8, 11, XBOX_REST));
    ASSERT_TRUE(plug_in(&two, pads_folder + "/js1", 8, 11, XBOX_REST));
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {one, two}));

    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    press_button(two, 3); // Y leaves the title
    Image menu;
    ASSERT_TRUE(wait_for(run, MENU_SCREEN, &menu));
    EXPECT_EQ(highlighted_line(menu), 2);
    push_axis(one, 7, 32767); // d-pad down
    ASSERT_TRUE(wait_for(run, menu_at(3), &menu));
    EXPECT_EQ(highlighted_line(menu), 3);
    push_axis(two, 1, -32767); // stick up
    ASSERT_TRUE(wait_for(run, menu_at(2), &menu));
    EXPECT_EQ(highlighted_line(menu), 2);
    press_button(one, 0); // A takes the two-player line
    ASSERT_TRUE(wait_for(run, MATCH_SCREEN));

    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "match starts", {{LEFT_WELL_X, {2, 5}}, {RIGHT_WELL_X, {2, 5}}}));
    // Each pad its own well: pad 1 left by d-pad and stick, pad 2 down by stick and d-pad.
    push_axis(one, 6, -32767, HELD_IN_MATCH, 100);
    push_axis(two, 1, 32767, HELD_IN_MATCH, 100);
    push_axis(one, 0, -32767, HELD_IN_MATCH, 100);
    push_axis(two, 7, 32767, HELD_IN_MATCH, 100);
    // Triggers all the way in and the right sticks pushed are no direction; B does nothing.
    for (StandInPad *pad : {&one, &two}) {
        move_axis(*pad, 2, 32767);
        move_axis(*pad, 5, 32767);
        move_axis(*pad, 3, -32767);
        move_axis(*pad, 4, 32767);
    }
    press_button(two, 1, 150, 0);
    press_button(one, 1, 150, 200);
    for (StandInPad *pad : {&one, &two}) {
        move_axis(*pad, 2, -32767);
        move_axis(*pad, 5, -32767);
        move_axis(*pad, 3, 0);
        move_axis(*pad, 4, 0);
    }
    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "cursors moved", {{LEFT_WELL_X, {0, 5}}, {RIGHT_WELL_X, {2, 7}}}));

    Image result;
    ASSERT_TRUE(leave_match(run, &result, nullptr, [&two] { press_button(two, 6, 300); }))
        << "Back did not end the match";
    EXPECT_GT(text_shown(result, banner(1, "TIE!")), 0.8);
    EXPECT_GT(text_shown(result, banner(2, "TIE!")), 0.8);
    ASSERT_TRUE(wait_for(run, offered_name_screen(1)));
    press_button(one, 0); // A takes the offered name
    ASSERT_TRUE(wait_for(run, offered_name_screen(2)));
    press_button(two, 7); // so does Start
    ASSERT_TRUE(wait_for(run, TABLE_SCREEN));
    press_button(one, 2); // X leaves the table
    ASSERT_TRUE(wait_for(run, MENU_SCREEN, &menu));
    EXPECT_EQ(highlighted_line(menu), 2);
    press_button(two, 1); // B leaves the menu
    ASSERT_TRUE(wait_for(run, CLOSING_TITLE_SCREEN));
    press_button(one, 4); // LB leaves it
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the closing title";
    EXPECT_EQ(run.game.status, 0);

    expect_top_names(run.folder, {"Player 2", "Player 1"});
}

// A simple pad of 2 axes and 4 buttons: directions on the axes, A to choose and take the name,
// B to leave; the match itself is ended from the keyboard, which keeps working beside the pad.
TEST_F(PadSession, ASmallPadPlaysAOnePlayerMatch) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad pad;
    ASSERT_TRUE(plug_in(&pad, pads_folder + "/js0", 2, 4));
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {pad}));

    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    press_button(pad, 3);
    ASSERT_TRUE(wait_for(run, MENU_SCREEN));
    push_axis(pad, 1, -32767);
    Image menu;
    ASSERT_TRUE(wait_for(run, menu_at(1), &menu));
    EXPECT_EQ(highlighted_line(menu), 1);
    press_button(pad, 0);
    ASSERT_TRUE(wait_for(run, MATCH_SCREEN));

    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "match starts", {{LEFT_WELL_X, {2, 5}}}));
    push_axis(pad, 0, 32767, HELD_IN_MATCH, 100);
    push_axis(pad, 1, 32767, HELD_IN_MATCH, 100);
    push_axis(pad, 1, 32767, HELD_IN_MATCH, 100);
    hold(run, "Left");
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "pad and keys", {{LEFT_WELL_X, {2, 7}}}));

    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_TRUE(wait_for(run, offered_name_screen(1)));
    press_button(pad, 0);
    ASSERT_TRUE(wait_for(run, TABLE_SCREEN));
    press_button(pad, 2);
    ASSERT_TRUE(wait_for(run, MENU_SCREEN));
    press_button(pad, 1);
    ASSERT_TRUE(wait_for(run, CLOSING_TITLE_SCREEN));
    press_button(pad, 3);
    ASSERT_TRUE(wait_exit(&run.game, EXIT_DEADLINE_MS))
        << "still running " << EXIT_DEADLINE_MS / 1000 << " s after the closing title";
    EXPECT_EQ(run.game.status, 0);
    expect_top_names(run.folder, {"Player 1"});
}

// Pad 1 pulled out in a two-player match: the match goes on, the left well answers its keys,
// pad 2 its own well, no message shows, and the game ends as usual.
TEST_F(PadSession, APadPulledOutMidMatch) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad one, two;
    ASSERT_TRUE(plug_in(&one, pads_folder + "/js0", 8, 11, XBOX_REST));
    ASSERT_TRUE(plug_in(&two, pads_folder + "/js1", 8, 11, XBOX_REST));
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {one, two}));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "2", MATCH_SCREEN));

    push_axis(one, 6, 32767, HELD_IN_MATCH, 300);
    // Pulled out with LB (raise) down: read as still held, it would raise the stack two rows a
    // second, the cursor with it.
    set_button(one, 4, true);
    pull_out(&one);
    pause_ms(1500);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "pulled out", {{LEFT_WELL_X, {3, 5}}}));
    hold(run, "a");
    hold(run, "a");
    hold(run, "w");
    push_axis(two, 7, 32767, HELD_IN_MATCH, 300);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "keys and the other pad",
                                           {{LEFT_WELL_X, {1, 4}}, {RIGHT_WELL_X, {2, 6}}}));
    EXPECT_EQ(find_window(run.x.display, "xmessage", 0), 0u) << "a message box";
    ASSERT_FALSE(wait_exit(&run.game, 0)) << "the game ended";

    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 2));
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
    // Nothing said either: standard error holds at most the sound library's complaints of a
    // machine without a sound card.
    for (const std::string &line : lines_of(read_file(run.game.stderr_path)))
        EXPECT_EQ(line.rfind("ALSA lib ", 0), 0u) << line;
}

// Waits until the match's picture is no longer the one in before (the cursor blinks, the stack
// rises): the game has run ticks, and looked at its pads, since before was shot.
testing::AssertionResult wait_for_another_frame(const GameRun &run, const Image &before) {
    for (int64_t until = now_ms() + SCREEN_DEADLINE_MS;; pause_ms(100)) {
        Image shot;
        if (!screenshot(run.x.display, "another frame", &shot))
            return testing::AssertionFailure() << "no shot";
        if (shot.rgb != before.rgb) return testing::AssertionSuccess();
        if (now_ms() > until)
            return testing::AssertionFailure()
                   << "the match's picture stood still for " << SCREEN_DEADLINE_MS / 1000 << " s";
    }
}

// From the title to a one-player match on a pad laid out as an Xbox pad: Y leaves the title, the
// d-pad up takes one player, A starts it. A fatal failure when a screen does not come.
void start_one_player_match(GameRun &run, const StandInPad &pad) {
    press_button(pad, 3); // Y leaves the title
    ASSERT_TRUE(wait_for(run, MENU_SCREEN));
    push_axis(pad, 7, -32767); // d-pad up: one player
    ASSERT_TRUE(wait_for(run, menu_at(1)));
    press_button(pad, 0); // A
    ASSERT_TRUE(wait_for(run, MATCH_SCREEN));
}

// Most milliseconds from a pad's device appearing to the game reading it: it looks once a second.
constexpr int FOUND_WITHIN_MS = 2000;

// A pad plugged in once the title shows leaves it, takes the menu and plays the match; pulled
// out and put back in the middle of it, it plays on, and takes the offered name.
TEST_F(PadSession, APadPluggedInLaterPlays) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad pad;
    pad.path = pads_folder + "/js0";
    pad.axes = 8;
    pad.buttons = 11;
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {pad}));
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));

    ASSERT_TRUE(plug_in(&pad, pad.path, 8, 11, XBOX_REST));
    int64_t took = 0;
    ASSERT_TRUE(wait_until_read(pad, SCREEN_DEADLINE_MS, &took))
        << "the pad plugged in at the title was not read within " << SCREEN_DEADLINE_MS / 1000
        << " s";
    EXPECT_LE(took, FOUND_WITHIN_MS) << "found at the title";
    ASSERT_NO_FATAL_FAILURE(start_one_player_match(run, pad));
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "match starts", {{LEFT_WELL_X, {2, 5}}}));
    push_axis(pad, 6, 32767, HELD_IN_MATCH, 100);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "the new pad", {{LEFT_WELL_X, {3, 5}}}));

    Image before;
    ASSERT_TRUE(screenshot(run.x.display, "before the pad is pulled out", &before));
    pull_out(&pad);
    ASSERT_TRUE(wait_for_another_frame(run, before));
    ASSERT_TRUE(plug_in(&pad, pad.path, 8, 11, XBOX_REST));
    ASSERT_TRUE(wait_until_read(pad, SCREEN_DEADLINE_MS, &took))
        << "the pad put back was not read within " << SCREEN_DEADLINE_MS / 1000 << " s";
    EXPECT_LE(took, FOUND_WITHIN_MS) << "found again in the match";
    push_axis(pad, 7, 32767, HELD_IN_MATCH, 100);
    push_axis(pad, 0, 32767, HELD_IN_MATCH, 100);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "put back", {{LEFT_WELL_X, {4, 6}}}));

    ASSERT_TRUE(leave_match(run, nullptr, nullptr, [&pad] { press_button(pad, 6, 300); }))
        << "Back did not end the match";
    ASSERT_TRUE(wait_for(run, offered_name_screen(1)));
    press_button(pad, 0); // A
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
    expect_top_names(run.folder, {"Player 1"});
}

// In a two-player match played by one pad and the keys, a second pad plugged in takes the right
// well, which had none, and the first pad plays on in the left.
TEST_F(PadSession, ASecondPadPluggedInMidMatchTakesTheWellWithout) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad one, two;
    ASSERT_TRUE(plug_in(&one, pads_folder + "/js0", 8, 11, XBOX_REST));
    two.path = pads_folder + "/js1";
    two.axes = 8;
    two.buttons = 11;
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {one, two}));
    ASSERT_TRUE(press_for(run, "space", MENU_SCREEN));
    ASSERT_TRUE(press_for(run, "2", MATCH_SCREEN));
    push_axis(one, 6, 32767, HELD_IN_MATCH, 100);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "the first pad", {{LEFT_WELL_X, {3, 5}}}));

    ASSERT_TRUE(plug_in(&two, two.path, 8, 11, XBOX_REST));
    int64_t took = 0;
    ASSERT_TRUE(wait_until_read(two, SCREEN_DEADLINE_MS, &took))
        << "the second pad was not read within " << SCREEN_DEADLINE_MS / 1000 << " s";
    EXPECT_LE(took, FOUND_WITHIN_MS);
    push_axis(two, 7, 32767, HELD_IN_MATCH, 100);
    push_axis(one, 7, 32767, HELD_IN_MATCH, 100);
    push_axis(one, 7, 32767, HELD_IN_MATCH, 100);
    ASSERT_NO_FATAL_FAILURE(
        expect_cursors(run, "both pads", {{LEFT_WELL_X, {3, 7}}, {RIGHT_WELL_X, {2, 6}}}));

    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 2));
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
}

// The only pad found at /dev/input/js1, js0 being gone (a pad pulled out before the game
// started): it plays the only well all the same, from the title on.
TEST_F(PadSession, APadBehindAGapPlaysTheOnlyWell) {
    std::string pads_folder = fresh_folder("pads");
    StandInPad gone, pad;
    gone.path = pads_folder + "/js0";
    gone.axes = 8;
    gone.buttons = 11;
    ASSERT_TRUE(plug_in(&pad, pads_folder + "/js1", 8, 11, XBOX_REST));
    GameRun run;
    ASSERT_NO_FATAL_FAILURE(start_with_pads(run, {gone, pad}));
    ASSERT_TRUE(wait_for(run, TITLE_SCREEN));
    ASSERT_NO_FATAL_FAILURE(start_one_player_match(run, pad));
    push_axis(pad, 6, 32767, HELD_IN_MATCH, 100);
    ASSERT_NO_FATAL_FAILURE(expect_cursors(run, "the pad", {{LEFT_WELL_X, {3, 5}}}));
    ASSERT_TRUE(leave_match(run)) << "the match did not end on Escape";
    ASSERT_NO_FATAL_FAILURE(take_offered_names(run, 1));
    ASSERT_NO_FATAL_FAILURE(leave_and_expect_status_0(run));
}
