// The menu and one match: the screens behind them, the fixed-rate loop that catches up on pending
// ticks, the pause while the window has no focus, the music and the timed sounds, and the end of
// the match.
#include "match.h"
#include "present.h"
#include "scores/scores.h"
#include "shell/focus.h"
#include "shell/input.h"
#include "shell/shell.h"
#include "well/well.h"

int32_t time_left;

constexpr int CENTRE_PAN = 127;
constexpr int RECORDED_SPEED = 1000;   // play_sample frequency of a sample's own pitch
constexpr int32_t WARNING_TICKS = 900; // 15 seconds left
constexpr int32_t TIME_UP_TICKS = 30;  // half a second left
constexpr int RESULTS_PAUSE = 3000;    // milliseconds
constexpr int16_t BORDER_MARGIN = 4;   // pixels of border around a well
constexpr int PLAY_REST = 1;           // milliseconds between passes with nothing to do, in play
constexpr int PAUSE_REST = 10;         // the same once the player is back, until a key
constexpr int AWAY_REST = 50;          // the same while the window has no focus

// The pause's picture: the match dimmed to half, and a box below the clock with what to do.
constexpr int PAUSE_DIM_ALPHA = 128;
constexpr ScreenBox PAUSE_BOX = {140, 190, 360, 150};
constexpr int16_t PAUSE_HEADING_TOP = PAUSE_BOX.y + 14;
constexpr int16_t PAUSE_LINE_TOP[2] = {PAUSE_BOX.y + 80, PAUSE_BOX.y + 106};

struct MenuLine {
    const char *text;
    int y;
};

constexpr int MENU_X = 60;
constexpr uint8_t MENU_LINES = 3;
constexpr uint8_t EXIT_LINE = 3;
static const MenuLine menu_lines[MENU_LINES] = {
    {"[1] One Player Game", 350}, {"[2] Two Player Game", 366}, {"[ESC] Exit the Game", 382}};

static BITMAP *create_screen_bitmap() {
    BITMAP *bitmap = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!bitmap) fatal_error("StackSwap has no memory left for a 640x480 picture.");
    return bitmap;
}

static void stretch_whole(BITMAP *picture, BITMAP *target) {
    stretch_blit(picture, target, 0, 0, picture->w, picture->h, 0, 0, target->w, target->h);
}

void prepare_screens(MatchRound *round) {
    round->back_buffer = create_screen_bitmap();
    round->match_background = create_screen_bitmap();
    round->menu_background = create_screen_bitmap();
    play_sound(MENU_SPL, CENTRE_PAN, RECORDED_SPEED);
    clear_bitmap(round->back_buffer);
    stretch_whole(asset_bitmap(MENU_BMP), round->menu_background);
    stretch_whole(asset_bitmap(MATCH_BMP), round->match_background);
    // No mode of their own: after a match they blend at the alpha its end left in force.
    for (int y = 0; y < SCREEN_HEIGHT; y += 2)
        line(round->match_background, 0, y, SCREEN_WIDTH - 1, y, black);
    blit(round->menu_background, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();
    draw_frame(round->match_background, CLOCK_BORDER.x, CLOCK_BORDER.y, CLOCK_BORDER.width,
               CLOCK_BORDER.height);
}

void release_screens(MatchRound *round) {
    destroy_bitmap(round->match_background);
    destroy_bitmap(round->back_buffer);
    destroy_bitmap(round->menu_background);
    round->match_background = round->back_buffer = round->menu_background = nullptr;
}

static void draw_menu_lines(uint8_t selection) {
    for (uint8_t line = 1; line <= MENU_LINES; line++) {
        const MenuLine &shown = menu_lines[line - 1];
        textout_ex(frame, font, shown.text, MENU_X, shown.y, line == selection ? highlight : white,
                   -1);
    }
    show_frame();
}

uint8_t run_menu() {
    uint8_t selection = 2;
    for (;;) {
        draw_menu_lines(selection);
        flush_keys();
        int pressed = wait_for_key();
        if (pressed == 0) return 0; // the window was closed
        switch (pressed >> 8) {
        case KEY_1: return 1;
        case KEY_2: return 2;
        case KEY_ENTER: return selection == EXIT_LINE ? 0 : selection;
        case KEY_ESC: return 0;
        case KEY_UP: selection = selection == 1 ? MENU_LINES : selection - 1; break;
        case KEY_DOWN: selection = selection == MENU_LINES ? 1 : selection + 1; break;
        default: break;
        }
    }
}

void start_match(MatchRound *round, uint8_t count) {
    create_players(count);
    for (uint8_t i = 0; i < count; i++) {
        place_well(i, round->back_buffer, WELL_LEFT[i], WELL_TOP);
        draw_frame(round->match_background, WELL_LEFT[i] - BORDER_MARGIN, WELL_TOP - BORDER_MARGIN,
                   WELL_WIDTH + 2 * BORDER_MARGIN, WELL_HEIGHT + 2 * BORDER_MARGIN);
    }
    blit(round->match_background, round->back_buffer, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    // Popups left over from the last match would rise over wells that are not there.
    clear_popups();
    play_midi(asset_midi(MATCH_MID), TRUE);
    play_sound(START_SPL, CENTRE_PAN, RECORDED_SPEED);
    time_left = MATCH_TICKS;
    round->ticks_done = tick_count;
    round->pause = PLAYING;
    flush_keys();
}

void count_down(bool topped_out) {
    if (topped_out) time_left = 0;
    if (time_left != 0) time_left--;
    if (time_left == WARNING_TICKS) play_sound(WARNING_SPL, CENTRE_PAN, RECORDED_SPEED);
    if (time_left == TIME_UP_TICKS) play_sound(TIMEUP_SPL, CENTRE_PAN, RECORDED_SPEED);
}

static void run_tick(MatchRound *round) {
    bool topped_out = update_players();
    update_popups();
    round->ticks_done++;
    count_down(topped_out);
}

static void draw_match_frame(MatchRound *round) {
    draw_wells();
    draw_scoreboard(round->back_buffer, round->match_background);
    draw_popups(round->back_buffer);
    if (retrace_key_held()) vsync();
    blit(round->back_buffer, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();
}

// The last frame of the match, dimmed, with the pause's box over it; the back buffer keeps the
// match as it was for the frame after the pause.
static void draw_pause(const MatchRound *round) {
    blit(round->back_buffer, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    set_trans_blender(0, 0, 0, PAUSE_DIM_ALPHA);
    drawing_mode(DRAW_MODE_TRANS, nullptr, 0, 0);
    rectfill(frame, 0, 0, SCREEN_WIDTH - 1, SCREEN_HEIGHT - 1, black);
    draw_frame(frame, PAUSE_BOX.x, PAUSE_BOX.y, PAUSE_BOX.width, PAUSE_BOX.height);
    FONT *text_font = asset_font(TEXT_FONT);
    draw_shadow_text(frame, asset_font(HEADING_FONT), SCREEN_WIDTH / 2, PAUSE_HEADING_TOP,
                     highlight, "PAUSED");
    if (round->pause == AWAY) {
        draw_shadow_text(frame, text_font, SCREEN_WIDTH / 2, PAUSE_LINE_TOP[0], white,
                         "The match waits for you");
    } else {
        draw_shadow_text(frame, text_font, SCREEN_WIDTH / 2, PAUSE_LINE_TOP[0], white,
                         "Press a key to play on");
        draw_shadow_text(frame, text_font, SCREEN_WIDTH / 2, PAUSE_LINE_TOP[1], white,
                         "Esc ends the match");
    }
    show_frame();
}

// The match stands still: no music, no sound, the picture says so once and is then left alone.
static void leave_match_waiting(MatchRound *round) {
    midi_pause();
    stop_sounds();
    round->pause = AWAY;
    draw_pause(round);
}

// From the next tick that the clock brings, none of those spent away; what the player holds on
// the way back is no press for the well.
static void go_on(MatchRound *round, const std::atomic<uint32_t> &clock) {
    round->pause = PLAYING;
    round->ticks_done = clock;
    for (int i = 0; i < player_count; i++)
        take_every_press(&players[i].input);
    midi_resume();
    draw_match_frame(round);
}

// One pass while the match waits: the picture changes when the focus goes or comes back, and
// once the player is back a key goes on or Escape ends the match.
static bool pause_pass(MatchRound *round, const std::atomic<uint32_t> &clock) {
    bool focused = window_has_focus();
    if (round->pause == PLAYING) {
        leave_match_waiting(round);
        return true;
    }
    if (!focused) {
        if (round->pause == AWAY) return false;
        round->pause = AWAY;
        draw_pause(round);
        return true;
    }
    if (round->pause == AWAY) {
        // Only a press from now on: the keys that brought the player back are let go first.
        forget_presses();
        round->pause = BACK;
        draw_pause(round);
        return true;
    }
    int pressed = fresh_press();
    if (pressed == 0) return false;
    if (pressed == KEY_ESC) {
        round->pause = LEFT_AT_PAUSE;
        return false;
    }
    go_on(round, clock);
    return true;
}

bool match_pass(MatchRound *round, const std::atomic<uint32_t> &clock) {
    if (round->pause != PLAYING || !window_has_focus()) return pause_pass(round, clock);
    bool ran = false;
    // The clock is read again after every tick: ticks that arrive meanwhile run in this pass.
    while (round->ticks_done < clock) {
        run_tick(round);
        ran = true;
    }
    if (!ran && !every_pass_key_held()) return false;
    draw_match_frame(round);
    return true;
}

static bool a_player_leaves() {
    for (int i = 0; i < player_count; i++)
        if (players[i].input.leave) return true;
    return false;
}

bool match_over(const MatchRound *round) {
    return a_player_leaves() || round->pause == LEFT_AT_PAUSE || time_left == 0 || close_requested;
}

void run_match_loop(MatchRound *round, const std::atomic<uint32_t> &clock) {
    for (;;) {
        bool drew = match_pass(round, clock);
        if (match_over(round)) return;
        look_for_pads();
        // Nothing pending: give the processor back instead of polling the clock flat out.
        if (drew) continue;
        if (round->pause == AWAY)
            rest_while_away(AWAY_REST);
        else
            rest(round->pause == PLAYING ? PLAY_REST : PAUSE_REST);
    }
}

void end_match(MatchRound *round) {
    // A match ended at the pause has its music paused; stopped, it starts afresh next time.
    stop_midi();
    draw_results();
    blit(round->back_buffer, frame, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    show_frame();
    rest_unless_closed(RESULTS_PAUSE);
    enter_high_scores();
    show_high_scores();
    release_screens(round);
    destroy_players();
}

bool menu_and_match() {
    MatchRound round{};
    prepare_screens(&round);
    uint8_t count = run_menu();
    if (count == 0) {
        release_screens(&round);
        return false;
    }
    start_match(&round, count);
    run_match_loop(&round, tick_count);
    end_match(&round);
    // A closed window ends the game as leaving from the menu does, so the table is saved.
    return !close_requested;
}
